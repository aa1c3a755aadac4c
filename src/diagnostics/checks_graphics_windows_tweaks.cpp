// Checks 28 to 37 of the check-up: graphics hardware, Windows version, processor mitigations
// and the recommended tweaks.

#include <algorithm>

#include "common/text.hpp"
#include "diagnostics/checkup_checks.hpp"
#include "hardware/gpu_series.hpp"
#include "hardware/metrics.hpp"
#include "hardware/nvidia_smi.hpp"
#include "hardware/rebar_probe.hpp"
#include "hardware/windows_build.hpp"

namespace quorvel {
namespace {

// The bar monitor_on_motherboard sets for the graphics card; that check uses this size in place of
// is_dedicated.
constexpr std::uint64_t kLargeMemory = 2147483648;  // 2 GiB

// The pointer leads into the caller's vector and is null when there is no match, so it must not
// outlive that vector or a change to it.
const GpuInfo* first_dedicated(const std::vector<GpuInfo>& gpus) {
  const auto it = std::find_if(gpus.begin(), gpus.end(), is_dedicated);
  return it == gpus.end() ? nullptr : &*it;
}

// The first adapter that is_dedicated turns down, which the callers take for the integrated one.
// It can never be the adapter first_dedicated returns. The same pointer rules apply.
const GpuInfo* first_small(const std::vector<GpuInfo>& gpus) {
  const auto it = std::find_if(gpus.begin(), gpus.end(), [](const GpuInfo& g) { return !is_dedicated(g); });
  return it == gpus.end() ? nullptr : &*it;
}

// Where each maker's laptops switch the panel to the dedicated graphics.
std::string_view mux_hint(std::string_view model) {
  struct Row {
    std::initializer_list<std::string_view> words;
    std::string_view hint;
  };
  // Words are searched in a lower-case copy of the model, so they must be lower case here. The
  // first row with a hit wins, which makes the row order matter: short words such as "hp" match
  // anywhere in the text, and a new row should not hide a later one. "Legion 5", for example,
  // passes the first row and stops at the second.
  static const Row rows[] = {
      {{"asus", "rog", "tuf"}, "No Armoury Crate, em Modo GPU, escolha \"Ultimate\" (ou \"MUX: dGPU\")."},
      {{"lenovo", "legion", "loq"},
       "No Lenovo Vantage (ou Legion Space), desligue o \"Modo híbrido\" e use a GPU dedicada."},
      {{"acer", "nitro", "predator"}, "No NitroSense ou PredatorSense, ative a \"GPU dedicada\" (MUX)."},
      {{"micro-star", "msi"}, "No MSI Center, em GPU Switch, escolha \"Discrete Graphics\"."},
      {{"hp", "omen", "victus"}, "No OMEN Gaming Hub, em Modo de gráficos, escolha \"Discreto\"."},
      {{"dell", "alienware"}, "No Alienware Command Center (ou na BIOS), desligue o \"Hybrid Graphics\"."},
  };
  const std::string lower = to_lower(model);
  for (const Row& row : rows) {
    for (std::string_view word : row.words) {
      if (lower.find(word) != std::string::npos) return row.hint;
    }
  }
  // Also the answer for an empty model, where no word can match. The hints are all string
  // literals, so the returned view stays valid after the call.
  return "Procure no app do fabricante ou na BIOS a opção \"MUX\", \"GPU dedicada\" ou \"dGPU\".";
}

// 28. A hybrid laptop whose panel hangs off the integrated graphics.
void laptop_display_wiring(const CheckInputs& in, Findings& out) {
  if (!in.laptop() || in.gpus.size() < 2) return;
  const GpuInfo* dedicated = first_dedicated(in.gpus);
  const GpuInfo* integrated = first_small(in.gpus);
  // Having two adapters is not enough: they must be one of each kind, and the pointers are used
  // below without another test.
  if (dedicated == nullptr || integrated == nullptr) return;
  // The dedicated card is asked first, so if both adapters drive an output the good finding is
  // given. If neither does, there is no finding at all.
  if (dedicated->outputs > 0) {
    out.add("laptop_mux", Severity::good, Category::hardware, "Tela ligada direto na placa dedicada",
            fill("A {} manda a imagem direto para a tela, sem passar pela integrada.", {dedicated->name}));
  } else if (integrated->outputs > 0) {
    out.add(
        "laptop_mux", Severity::warning, Category::hardware, "A tela do notebook passa pela placa integrada",
        fill("No modo híbrido, a {} desenha o jogo e manda cada quadro pela {} até a tela, o que custa FPS. {} "
             "Precisa reiniciar. Se o seu notebook não tiver essa opção, um monitor externo ligado na saída de vídeo "
             "da placa dedicada também resolve.",
             {dedicated->name, integrated->name, mux_hint(in.scan.model)}),
        "Em média ~10% mais FPS (até 30% em alguns jogos)");
  }
}

// Decides which cards are worth a finding, so that older ones are not told to switch on something
// they gain nothing from.
bool rebar_eligible(const RebarStatus& adapter) {
  if (adapter.vendor == "AMD") {
    const auto series = radeon_series(adapter.name);
    // The series is the thousands digit of the RX name, so 6 stands for the RX 6000 cards. A name
    // without a recognisable series is not eligible.
    return series && *series >= 6;
  }
  if (adapter.vendor == "Intel") return to_lower(adapter.name).find("arc") != std::string::npos;
  if (adapter.vendor == "NVIDIA") {
    const auto series = nvidia_series(adapter.name);
    // Covers the RTX 30, 40 and 50 series. GTX cards of series 9, 10 or 16 fall below the range.
    return series && *series >= 30 && *series <= 59;
  }
  return false;
}

// Whether Resizable BAR is in effect on an eligible adapter; none when that cannot be told.
std::optional<bool> rebar_on(const RebarStatus& adapter, const std::optional<NvidiaSmiInfo>& smi) {
  // For NVIDIA the BAR1 size from nvidia-smi comes first and settles the matter. Without Resizable
  // BAR that window is 256 MiB at most, so 256 means off, while a card showing 8192 has it on.
  if (adapter.vendor == "NVIDIA" && smi && smi->bar1_total_mib) return *smi->bar1_total_mib >= 257;
  if (adapter.state == RebarState::active) return true;
  // An inactive state is not accepted as proof for NVIDIA: without a BAR1 size the answer there
  // stays unknown, and resizable_bar then says nothing rather than report it as off.
  if (adapter.state == RebarState::inactive && adapter.vendor != "NVIDIA") return false;
  return std::nullopt;
}

// 29. Resizable BAR on the cards that gain from it, or the legacy BIOS that rules it out.
void resizable_bar(const CheckInputs& in, const std::vector<RebarStatus>& adapters,
                   const std::optional<NvidiaSmiInfo>& smi, Findings& out) {
  const bool legacy = equals_ignore_ascii_case(in.scan.firmware, "legacy");
  for (const RebarStatus& adapter : adapters) {
    if (!rebar_eligible(adapter)) continue;
    // Tested before the adapter's own state, because legacy firmware rules the feature out
    // whatever the probe says. The return ends the loop after the first eligible card: the problem
    // belongs to the Windows installation and one finding covers it. A PC without an eligible card
    // gets none.
    if (legacy) {
      out.add(
          "rebar_legacy", Severity::warning, Category::hardware, "Windows instalado no modo antigo (BIOS legado)",
          fill("Nesse modo a {} não consegue usar o Resizable BAR, e o PC também fica sem Secure Boot, que VALORANT, "
               "Call of Duty e Battlefield exigem. Para corrigir é preciso converter o disco de MBR para GPT e "
               "ligar o modo UEFI: faça backup antes ou peça ajuda a um técnico.",
               {adapter.name}),
          std::string(adapter.vendor == "Intel" ? "Até 24% a 40% de FPS" : "Até 3% a 17%, conforme o jogo"));
      return;
    }
    const auto on = rebar_on(adapter, smi);
    if (!on) continue;
    if (*on) {
      // The good and the bad result share the id "rebar_off"; the severity tells them apart, so
      // code that looks for this id must check that as well.
      out.add("rebar_off", Severity::good, Category::hardware, "Resizable BAR ligado",
              fill("A {} enxerga toda a memória de vídeo de uma vez.", {adapter.name}));
      continue;
    }
    // The starting values are those for NVIDIA. Since rebar_eligible lets through three makers,
    // the branches below need to replace them for Intel and AMD alone; a fourth maker added there
    // would get the NVIDIA text unless it has a branch here.
    Severity severity = Severity::info;
    std::string_view impact = "Cerca de 1% (só em alguns jogos)";
    std::string_view tip =
        "Na NVIDIA o ganho é pequeno (cerca de 1%, porque o driver só usa em alguns jogos), mas não custa nada ligar.";
    if (adapter.vendor == "Intel") {
      severity = Severity::critical;
      impact = "24% a 40% mais FPS";
      tip = "As placas Intel Arc perdem de 24% a 40% de FPS sem ele.";
    } else if (adapter.vendor == "AMD") {
      severity = Severity::warning;
      impact = "3% a 5% em média, até 17% em alguns jogos";
      tip = "Nas placas AMD (Smart Access Memory), ligar dá em média 3% a 5% e até 17% em alguns jogos.";
    }
    // The tip is a string_view, which cannot be joined to a literal with "+", so it is turned into
    // a string first.
    std::string detail = std::string(tip) +
                         " Entre na BIOS (aperte Del ou F2 ao ligar o PC), ative \"Above 4G Decoding\" e \"Re-Size BAR "
                         "Support\" (na AMD pode se chamar Smart Access Memory) e desligue o \"CSM\". Se a opção não "
                         "existir, atualize a BIOS.";
    if (in.laptop()) detail += " Em notebooks essa opção nem sempre existe: depende do fabricante.";
    out.add("rebar_off", severity, Category::hardware, fill("Resizable BAR desligado na {}", {adapter.name}),
            std::move(detail), std::string(impact));
  }
}

// 30. A graphics card running on fewer PCIe lanes than it has.
void pcie_width(const CheckInputs& in, Findings& out) {
  // Laptops are left out because the advice is to move the card to another slot, which cannot be
  // done there.
  if (in.laptop()) return;
  for (const RawLink& link : in.scan.pcieLinks) {
    // Links built for fewer than 8 lanes are ignored, and a current width of 0 is taken as no
    // reading. A card at 8 of 16 lanes is reported; one at 8 of 8 is not.
    if (link.maxWidth < 8 || link.curWidth == 0 || link.curWidth >= link.maxWidth) continue;
    out.add(
        "pcie_width", Severity::warning, Category::hardware,
        fill("Placa de vídeo funcionando em x{} em vez de x{}", {whole(link.curWidth), whole(link.maxWidth)}),
        fill("A {} está usando só {} das {} linhas de comunicação com a placa-mãe. Isso acontece quando ela está no "
             "segundo encaixe, num cabo extensor (riser) ou mal encaixada. Desligue o PC, coloque a placa no "
             "primeiro encaixe (o mais perto do processador) e confira se ela travou bem.",
             {link.name, whole(link.curWidth), whole(link.maxWidth)}),
        "Até 8% a 15% de FPS (mais nos 1% mais lentos)");
  }
}

// 31. A laptop's graphics held well below its power limit while plugged in.
void laptop_gpu_power(platform::Machine& machine, const CheckInputs& in, const std::optional<NvidiaSmiInfo>& smi,
                      Findings& out) {
  if (!in.laptop()) return;
  // On battery a lower limit is expected, so the comparison would mislead. When there is no
  // battery reading the check still goes on.
  if (const auto battery = read_battery(machine.system_info()); battery && !battery->on_ac) return;
  // Both limits are optional, and reading an empty one is undefined, so these tests must stay
  // ahead of the comparison.
  if (!smi || !smi->power_limit_w || !smi->max_power_limit_w || *smi->max_power_limit_w <= 0) return;
  // Reported below three quarters of the maximum: with a maximum of 115 W the line is at 86.25 W,
  // so a limit of 80 W is reported and one of 90 W is not.
  if (*smi->power_limit_w >= 0.75 * *smi->max_power_limit_w) return;
  out.add(
      "laptop_gpu_power", Severity::warning, Category::hardware,
      fill("Placa de vídeo do notebook limitada a {} W (ela aguenta {} W)",
           {rounded(*smi->power_limit_w), rounded(*smi->max_power_limit_w)}),
      fill("O notebook está num modo silencioso ou equilibrado, que dá menos energia para a {}. No app do fabricante "
           "(Armoury Crate, Lenovo Vantage/Legion Space, NitroSense, MSI Center, OMEN Gaming Hub...), escolha o modo "
           "Desempenho ou Turbo quando for jogar na tomada. Em testes, o modo silencioso custou de 14% a 18% de FPS.",
           {smi->name}),
      "Até 14% a 18% de FPS");
}

// 32. The firmware slowing the processor down, for heat or power.
void processor_throttling(const CheckInputs& in, Findings& out) {
  // One or two events in the month are let through; the third brings the finding.
  if (in.scan.cpuThrottle <= 2) return;
  out.add("health_cpu_throttle", Severity::warning, Category::health,
          fill("O processador foi freado {} vezes no último mês", {whole(in.scan.cpuThrottle)}),
          in.laptop()
              ? "O Windows registrou que o próprio notebook limitou a velocidade do processador, por calor ou "
                "energia. Jogue na tomada, no modo Desempenho, com as saídas de ar livres (nada de jogar na "
                "cama). Se esquentar muito, uma limpeza interna costuma resolver."
              : "O Windows registrou que o próprio PC limitou a velocidade do processador, por calor ou energia. "
                "Confira se o cooler está girando, limpe a poeira e veja se a fonte aguenta o PC.",
          "Menos quedas de FPS");
}

// 33. Windows 10, or Windows 11 before 24H2.
void windows_version(const WindowsVersion& version, Findings& out) {
  const FindingFix fix{FixKind::open, "ms-settings:windowsupdate", "Abrir o Windows Update"};
  // Windows 11 starts at build 22000, so lower numbers count as Windows 10. The lower bound of 1
  // keeps a build of 0 from being reported as an old Windows.
  if (version.build >= 1 && version.build <= 21999) {
    out.add("windows_version", Severity::warning, Category::windows,
            "Windows 10: sem atualizações desde outubro de 2025",
            "Além de ficar sem correções de segurança, o Windows 10 roda os jogos em média 4% a 5% mais devagar que o "
            "Windows 11 25H2 (teste com 14 jogos). Se o seu PC aceitar o Windows 11, vale atualizar.",
            "4% a 5% de FPS", fix);
  } else if (version.build >= 22000 && version.build <= 26099) {
    // Without a display version the build number takes its place in the title, as in "versão
    // 22631".
    const std::string which =
        version.display_version.empty() ? "versão " + whole(version.build) : version.display_version;
    out.add("windows_version", Severity::info, Category::windows, fill("Windows 11 desatualizado ({})", {which}),
            "As versões 24H2 e 25H2 trazem melhorias para jogos, como até 10% mais FPS nos processadores Ryzen mais "
            "novos. Atualize pelo Windows Update.",
            "Até 10% em alguns PCs", fix);
  }
}

// 34. A PC (not a laptop) whose monitor is plugged into the motherboard instead of the graphics card.
void monitor_on_motherboard(const CheckInputs& in, Findings& out) {
  // On a laptop the panel's wiring is the subject of laptop_display_wiring, and there is no cable
  // to move.
  if (in.laptop()) return;
  const auto large =
      std::find_if(in.gpus.begin(), in.gpus.end(), [](const GpuInfo& g) { return g.dedicatedMemory >= kLargeMemory; });
  const GpuInfo* integrated = first_small(in.gpus);
  if (large == in.gpus.end() || integrated == nullptr) return;
  // A finding needs both halves: no output on the big card and at least one on the other. A second
  // monitor on the graphics card is therefore enough to keep it quiet. Should one adapter fit both
  // descriptions, it cannot pass both tests either, so it is never compared with itself.
  if (large->outputs != 0 || integrated->outputs == 0) return;
  out.add("monitor_on_motherboard", Severity::critical, Category::display,
          "Monitor ligado na placa-mãe, não na placa de vídeo",
          fill("O cabo do monitor está na saída de vídeo da placa-mãe ({}). Assim os jogos podem rodar na placa "
               "integrada, muito mais fraca, ou perder FPS copiando cada quadro. Ligue o cabo numa das saídas da {} "
               "(ficam mais abaixo, na traseira do PC).",
               {integrated->name, large->name}),
          "Pode dobrar o FPS");
}

// 35. Graphics series whose drivers no longer get game optimizations.
void driver_end_of_life(const CheckInputs& in, Findings& out) {
  for (const GpuInfo& gpu : in.gpus) {
    if (!is_dedicated(gpu)) continue;
    if (gpu.vendor == "NVIDIA") {
      const std::string lower = to_lower(gpu.name);
      // The space in "gt " makes it a word ending, so that names like "GT 1030" match without
      // taking in every name that contains those two letters.
      const bool geforce = lower.find("gtx") != std::string::npos || lower.find("gt ") != std::string::npos;
      const auto series = nvidia_series(gpu.name);
      // Series 9 and 10 are the GTX 900 and GTX 10 cards. A GTX 16 card passes the name test but
      // is stopped here by its series.
      if (!geforce || !series || (*series != 9 && *series != 10)) continue;
      out.add("gpu_driver_eol", Severity::info, Category::hardware,
              fill("A {} não recebe mais otimizações para jogos novos", {gpu.name}),
              "A NVIDIA encerrou os drivers \"Game Ready\" das séries GTX 900 e GTX 10 no fim de 2025 (só correções de "
              "segurança até 2028). Os jogos atuais continuam funcionando, mas os lançamentos daqui em diante podem "
              "rodar pior nela.");
    } else if (gpu.vendor == "AMD") {
      const auto series = radeon_series(gpu.name);
      // Again the thousands digit: 5 and 6 stand for RX 5000 and RX 6000, and a name without a
      // series is skipped.
      if (!series || (*series != 5 && *series != 6)) continue;
      out.add("gpu_driver_eol", Severity::info, Category::hardware,
              fill("A {} está em \"modo de manutenção\" na AMD", {gpu.name}),
              "Desde o driver 25.10.2, as séries RX 5000 e RX 6000 recebem só correções, sem otimizações novas para "
              "cada jogo. Mantenha o driver atualizado mesmo assim.");
    }
  }
}

// 36. Spectre and Meltdown protections switched off by another program.
void processor_mitigations(platform::Machine& machine, Findings& out) {
  constexpr std::string_view key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
  // Both values have to be exactly 3, the documented pair for turning these two protections off:
  // the mask tells Windows which bits of the override to apply. Any other combination is left
  // alone, as it does not clearly mean both are off.
  if (hklm_dword(machine.registry(), key, "FeatureSettingsOverride") != 3u ||
      hklm_dword(machine.registry(), key, "FeatureSettingsOverrideMask") != 3u) {
    return;
  }
  out.add("fix:cpu_mitigations", Severity::warning, Category::windows,
          "Proteções do processador desligadas por outro programa",
          "Algum otimizador desligou as proteções contra as falhas Spectre e Meltdown. Isso não aumenta o FPS de forma "
          "medida, deixa o PC vulnerável e o FACEIT exige a proteção contra o Meltdown. Precisa reiniciar depois de "
          "corrigir.",
          "Mais segurança, sem perder FPS", FindingFix{FixKind::admin, "cpu_mitigations", "Religar proteções"});
}

// 37. Each recommended tweak that could be applied and is not.
void recommended_tweaks(const CheckInputs& in, Findings& out) {
  for (const TweakStatus& t : in.tweaks) {
    // A tweak that is not available on this PC is skipped even if recommended, since its button
    // could do nothing useful.
    if (!t.recommended || !t.available || t.applied) continue;
    // The finding's id has the prefix "tweak:", but the fix carries the bare id of the tweak, so
    // the two are not interchangeable.
    out.add("tweak:" + t.id, Severity::warning, Category::windows, t.name, t.description, std::nullopt,
            FindingFix{FixKind::tweak, t.id, "Aplicar"});
  }
}

}  // namespace

void run_graphics_windows_tweak_checks(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  laptop_display_wiring(in, out);
  // Read ahead of the other facts because the build number is an input to rebar_states;
  // windows_version uses the same result further down.
  const WindowsVersion version = windows_build(machine.registry());
  // Asked once and shared by the Resizable BAR and laptop power checks. It may be empty, and both
  // checks allow for that.
  const std::optional<NvidiaSmiInfo> smi = query_nvidia_smi(machine);
  const std::vector<RebarStatus> adapters = rebar_states(machine.graphics(), version.build);
  resizable_bar(in, adapters, smi, out);
  pcie_width(in, out);
  laptop_gpu_power(machine, in, smi, out);
  processor_throttling(in, out);
  windows_version(version, out);
  monitor_on_motherboard(in, out);
  driver_end_of_life(in, out);
  processor_mitigations(machine, out);
  recommended_tweaks(in, out);
}

}  // namespace quorvel
