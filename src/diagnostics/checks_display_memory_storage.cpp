// Checks 1 to 15 of the check-up: displays, memory, Windows settings, storage.

#include <algorithm>
#include <set>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "diagnostics/checkup_checks.hpp"
#include "lib/registry_reader.hpp"
#include "power/powercfg.hpp"

namespace quorvel {
namespace {

// Address of the Windows Security page that the memory integrity findings open.
constexpr std::string_view kCoreIsolation = "windowsdefender://coreisolation";

// 1. Each display at its highest rate, or the rate it could have.
void refresh_rate(const CheckInputs& in, Findings& out) {
  for (const DisplayInfo& d : in.displays) {
    // The device is part of the id, so several displays get separate findings.
    const std::string id = "refresh:" + d.device;
    // One hertz of slack keeps a display at 59 Hz with a maximum of 60 from being reported. The
    // sum is 64-bit so that it cannot wrap around for a very large rate.
    if (std::uint64_t{d.maxHz} > std::uint64_t{d.currentHz} + 1) {
      // A rate of 0 would divide by zero, so it counts as 1. Going from 60 to 144 Hz gives 2.4.
      const double factor = static_cast<double>(d.maxHz) / static_cast<double>(std::max<std::uint32_t>(d.currentHz, 1));
      out.add(id, Severity::critical, Category::display,
              fill("Monitor em {} Hz, mas ele suporta {} Hz", {whole(d.currentHz), whole(d.maxHz)}),
              fill("{} está mostrando menos quadros por segundo do que consegue. Subir para {} Hz deixa tudo mais "
                   "fluido na hora, sem gastar desempenho.",
                   {d.name, whole(d.maxHz)}),
              fill("Imagem {}x mais fluida", {one_decimal(factor)}),
              FindingFix{FixKind::refresh, d.device, fill("Ativar {} Hz", {whole(d.maxHz)})});
    } else {
      // Same id as the critical finding, so a display has one or the other, never both.
      out.add(id, Severity::good, Category::display, fill("Monitor na taxa máxima ({} Hz)", {whole(d.currentHz)}),
              fill("{} já está na maior taxa de atualização disponível.", {d.name}));
    }
  }
}

// 2. Dual channel: one module in a board with more slots, or two modules on one channel.
void memory_channels(const CheckInputs& in, Findings& out) {
  const std::vector<RawMemory>& modules = in.scan.memory;
  // Without any module data nothing can be said, so no finding is added, not even a good one.
  if (modules.empty()) return;
  if (modules.size() == 1) {
    // A board with one slot, or an unknown count given as 0, leaves no room for a second module to
    // recommend.
    if (in.scan.slots <= 1) return;
    const std::uint64_t capacity = modules.front().capacity;
    // none_of is true for an empty list, so the first test keeps a machine with no listed graphics
    // card from being treated as integrated only. That flag raises the severity to critical and
    // picks the larger gain in the texts.
    const bool integrated_only = !in.gpus.empty() && std::none_of(in.gpus.begin(), in.gpus.end(), is_dedicated);
    const std::string_view tip =
        integrated_only
            ? "Como sua placa de vídeo é integrada e usa a própria RAM, o ganho costuma passar de 30% de FPS."
            : "Em jogos que exigem do processador, o ganho típico é de 10–20% de FPS.";
    out.add("ram_channel", integrated_only ? Severity::critical : Severity::warning, Category::hardware,
            fill("Memória em canal único (1 pente de {} GB)", {rounded(gib(capacity))}),
            fill("Seu PC tem {} slots, mas só um está ocupado. Com dois pentes iguais, a memória trabalha em dual "
                 "channel e dobra a velocidade de acesso. {} Dica: compre um pente igual ao seu.",
                 {whole(in.scan.slots), tip}),
            std::string(integrated_only ? "+30% a 50% de FPS" : "+10% a 20% de FPS"));
    // The channel comparison below needs at least two modules.
    return;
  }
  std::set<std::string> channels;
  for (const RawMemory& m : modules) {
    const std::string locator = to_lower(m.locator);
    const std::size_t at = locator.find("channel");
    // Keeps "channel" and the one character after it, in lower case: "ChannelA-DIMM0" and
    // "ChannelB-DIMM0" give "channela" and "channelb". The set then counts distinct labels, and
    // locators without the word add nothing to it.
    if (at != std::string::npos) channels.insert(locator.substr(at, 8));
  }
  // Exactly one label means that every module that named a channel named the same one.
  if (channels.size() == 1) {
    out.add("ram_channel", Severity::warning, Category::hardware, "Os pentes de memória estão no mesmo canal",
            "Os dois pentes parecem estar no mesmo canal da placa-mãe. Confira no manual quais slots usar para ativar "
            "o dual channel (geralmente o 2º e o 4º).",
            "+10% a 20% de FPS");
  } else {
    out.add("ram_channel", Severity::good, Category::hardware, "Memória em dual channel",
            fill("{} pentes instalados, trabalhando em conjunto.", {whole(modules.size())}));
  }
}

// 3. The first module below its rated speed (XMP/EXPO off), or at a standard speed.
void memory_speed(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  if (in.scan.memory.empty()) return;
  // Only the first module is examined; the others are not compared with it.
  const RawMemory& m = in.scan.memory.front();
  // An unreadable processor name comes back empty and so selects the general advice. Upper case
  // makes the search independent of how the name is written.
  const bool x3d = to_upper(processor_name(machine)).find("X3D") != std::string::npos;
  // A speed of 0 on either side rules out the comparison. The margin of 50 absorbs rounding: 3192
  // against 3200 passes, while 4800 against 6000 is reported.
  if (m.speed != 0 && m.configured != 0 && std::uint64_t{m.configured} + 50 < m.speed) {
    out.add("ram_speed", Severity::warning, Category::hardware,
            fill("Memória rodando abaixo da velocidade ({} de {} MHz)", {whole(m.configured), whole(m.speed)}),
            x3d ? "A memória foi feita para rodar mais rápido do que está agora. Ative o perfil XMP/EXPO na BIOS da "
                  "placa-mãe. No seu Ryzen X3D o ganho em jogos é pequeno (cerca de 1%), porque o cache grande do "
                  "processador compensa."
                : "A memória foi feita para rodar mais rápido do que está agora. Ative o perfil XMP (Intel) ou EXPO "
                  "(AMD) na BIOS da placa-mãe. Nos Ryzen 7000/9000, isso dá em média 13% mais FPS e 15% nos 1% mais "
                  "lentos.",
            std::string(x3d ? "Cerca de 1% de FPS" : "+5% a 15% de FPS"));
    // A module already reported as too slow must not also get the milder finding below, which uses
    // the same id.
    return;
  }
  // The configured speed is judged by module type, with a limit of its own for each of the two
  // types; other types are not judged. Laptops are left out of this advice.
  const bool standard = (m.type == 34 && m.configured < 4801) || (m.type == 26 && m.configured <= 2400);
  if (!in.laptop() && standard) {
    out.add("ram_speed", Severity::info, Category::hardware,
            fill("Memória na velocidade padrão ({} MHz)", {whole(m.configured)}),
            "Se o seu pente for vendido como mais rápido (ex.: DDR4 3200 ou DDR5 6000), ative o XMP/EXPO na BIOS para "
            "usar a velocidade completa.",
            "Até +15% de FPS");
  }
}

// 4. How much memory there is (nothing when Windows could not say).
void memory_size(const CheckInputs& in, Findings& out) {
  if (!in.memory) return;
  // The first half of the pair is the total in bytes; gib brings it to the unit of the limits
  // below.
  const double total = gib(in.memory->first);
  // The limits sit a little under 8 and 16 because Windows usually reports somewhat less than is
  // installed: 7.8 counts as 8 GB and gets the milder finding, and 15.8 counts as 16 GB and gets
  // none.
  if (total < 7.5) {
    out.add("ram_size", Severity::warning, Category::hardware, fill("Pouca memória RAM ({} GB)", {rounded(total)}),
            "Jogos atuais pedem pelo menos 8 GB, e 16 GB é o recomendado. Com pouca RAM o Windows usa o disco e o jogo "
            "engasga.",
            "Menos travadas");
  } else if (total < 15) {
    out.add("ram_size", Severity::info, Category::hardware,
            fill("{} GB de RAM: no limite para jogos atuais", {rounded(total)}),
            "Feche navegadores e programas pesados antes de jogar. Para jogos mais novos, 16 GB é o recomendado.",
            std::nullopt, FindingFix{FixKind::page, "processes", "Ver o que usa memória"});
  }
}

bool contains(const std::vector<std::uint32_t>& list, std::uint32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

// 5. Memory integrity running: never switched off by the program, only explained.
void memory_integrity(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  // Without this entry memory integrity is not running, and there is nothing to explain.
  if (!contains(in.scan.servicesRunning, 2)) return;
  // Has to run before the general advice, since a PC with one of these services gets a different
  // message, without a gain or a button.
  for (std::string_view service : {"vgk", "vgc", "FACEIT", "FACEITService"}) {
    const std::string key = "SYSTEM\\CurrentControlSet\\Services\\" + std::string(service);
    // Only the presence of the Start value counts, as a sign that the service is installed; what
    // it holds is ignored.
    if (read_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE, key, "Start")) {
      out.add("hvci", Severity::info, Category::windows, "Integridade de Memória ligada: mantenha assim",
              "O Vanguard (VALORANT, League of Legends) ou o FACEIT estão instalados neste PC e podem exigir essa "
              "proteção: sem ela, o jogo pode parar de abrir. O Quorvel nunca desliga proteções do Windows.");
      // One hit is enough. Going on could add the same finding once per service.
      return;
    }
  }
  // Shared by both findings below. It opens the Windows page and leaves the decision to the user.
  const FindingFix fix{FixKind::open, std::string(kCoreIsolation), "Abrir Isolamento de núcleo"};
  // This entry decides how heavy the protection is said to be: with it the finding is
  // informational, without it a warning with a higher cost.
  if (contains(in.scan.availableProps, 7)) {
    out.add("hvci", Severity::info, Category::windows, "Integridade de Memória ligada",
            "É uma proteção de segurança do Windows que custa de 3% a 6% de FPS na maioria dos jogos (a Microsoft "
            "começou a ligar por padrão em outubro de 2026). O Quorvel nunca desliga proteções do Windows: sem ela o "
            "PC fica mais exposto, e anti-cheats como Vanguard e FACEIT podem exigir que fique ligada.",
            "Até 5–10% de FPS", fix);
  } else {
    out.add("hvci", Severity::warning, Category::windows, "Integridade de Memória ligada",
            "Seu processador não tem o recurso de hardware que acelera essa proteção, então ela pesa mais do que o "
            "normal. O Quorvel nunca desliga proteções do Windows: sem ela o PC fica mais exposto, e anti-cheats como "
            "Vanguard e FACEIT podem exigir que fique ligada. Se você não joga esses jogos, a decisão é sua "
            "(Segurança do Windows > Isolamento de núcleo).",
            "Até 10–15% de FPS", fix);
  }
}

// The active plan's plugged-in index of a processor setting.
std::optional<std::uint32_t> processor_setting_ac(platform::Machine& machine, std::string_view setting) {
  // Only the plugged-in half of the pair is used, so the checks below say nothing about the plan
  // on battery.
  const auto value = read_power_setting(machine, kProcessorSubgroup, setting);
  if (!value) return std::nullopt;
  return value->first;
}

FindingFix admin_fix(std::string_view target, std::string_view label) {
  // The views are copied into strings, so the fix does not depend on the caller's text.
  return FindingFix{FixKind::admin, std::string(target), std::string(label)};
}

// 6 to 8. Processor settings of the active plan that other optimizers leave behind.
void processor_power(platform::Machine& machine, Findings& out) {
  // A setting that cannot be read gives no finding. The three tests are independent, so a plan
  // with several of these changes gets a finding for each.
  if (const auto max_state = processor_setting_ac(machine, kProcessorMaxState); max_state && *max_state <= 99) {
    // The id is "fix:" followed by the target given to admin_fix, as in the other findings that
    // use it; keep the two in step.
    out.add("fix:cpu_max_state", Severity::critical, Category::windows,
            fill("Processador limitado a {}% no plano de energia", {whole(*max_state)}),
            "Com o \"estado máximo do processador\" abaixo de 100%, o turbo é desligado e o processador nunca chega à "
            "velocidade máxima. Alguns otimizadores e planos de energia fazem isso para reduzir o calor.",
            "+20% a 40% de velocidade do processador", admin_fix("cpu_max_state", "Liberar 100%"));
  }
  // Only 0 is reported; any other mode leaves the turbo on.
  if (const auto boost = processor_setting_ac(machine, kProcessorBoostMode); boost && *boost == 0) {
    out.add("fix:cpu_boost", Severity::critical, Category::windows, "Turbo do processador desligado",
            "O modo de turbo está desativado no plano de energia, então o processador fica preso na velocidade base.",
            "+20% a 40% de velocidade do processador", admin_fix("cpu_boost", "Ligar o turbo"));
  }
  // The meaning is reversed here: 1 turns idling off, and that is what gets reported.
  if (const auto idle = processor_setting_ac(machine, kProcessorIdleDisable); idle && *idle == 1) {
    out.add(
        "fix:cpu_idle", Severity::warning, Category::windows, "Economia de energia do processador desligada",
        "Um ajuste deixado por outro otimizador mantém o processador sempre em 100%, sem descansar. Isso esquenta o "
        "PC e acaba reduzindo o turbo nos jogos.",
        "Menos calor, turbo mais alto", admin_fix("cpu_idle", "Corrigir"));
  }
}

// 9 to 12. Machine-wide values other programs change.
void windows_settings(platform::Machine& machine, Findings& out) {
  platform::Registry& registry = machine.registry();
  // An empty optional is not equal to any number, so a missing value, or one that is not a DWORD,
  // is treated as unchanged and gives no finding.
  if (hklm_dword(registry, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel",
                 "GlobalTimerResolutionRequests") == 1u) {
    out.add("fix:timer", Severity::info, Category::windows, "Temporizador global alterado por outro otimizador",
            "Esse ajuste (\"timer resolution\") não aumenta o FPS nos Windows atuais e impede o processador de "
            "economizar energia. A Microsoft recomenda usar só para testes.",
            std::nullopt, admin_fix("timer", "Voltar ao padrão"));
  }
  if (hklm_dword(registry, "SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode") == 5u) {
    out.add(
        "fix:mpo", Severity::info, Category::windows, "Multiplane Overlay (MPO) desligado",
        "Desligar o MPO só serve para corrigir tela piscando. Sem esse problema, ele deixa jogos em janela com mais "
        "atraso. Precisa reiniciar o PC depois.",
        std::nullopt, admin_fix("mpo", "Religar o MPO"));
  }
  // 4 is the start type of a disabled Windows service.
  if (hklm_dword(registry, "SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start") == 4u) {
    out.add("fix:wu", Severity::warning, Category::windows, "Windows Update desativado",
            "Algum programa desligou as atualizações do Windows. Isso não aumenta o FPS e deixa o PC sem correções de "
            "segurança e de drivers.",
            std::nullopt, admin_fix("wu", "Reativar"));
  }
  // Unlike the other findings here this one has no admin fix: it only opens Windows Security,
  // where the user turns the protection back on.
  if (hklm_dword(registry, "SYSTEM\\CurrentControlSet\\Services\\WinDefend", "Start") == 4u) {
    out.add(
        "defender", Severity::warning, Category::windows, "Microsoft Defender desativado",
        "O antivírus do Windows foi desligado. Ele quase não afeta o FPS; sem ele o PC fica desprotegido. Reative em "
        "Segurança do Windows.",
        std::nullopt, FindingFix{FixKind::open, "windowsdefender://threat", "Abrir Segurança do Windows"});
  }
}

// The system drive's letter: SystemDrive without its colons, "C" when it is missing or unreadable.
std::string system_letter(platform::Env& env) {
  std::string drive = "C:";
  // The letter ends up in finding texts, so a value that is not valid UTF-8 is passed over and
  // "C:" stays.
  if (auto var = env.var("SystemDrive"); var && is_valid_utf8(*var)) drive = *var;
  while (!drive.empty() && drive.back() == ':') drive.pop_back();
  return drive;
}

// 13 and 14. Free space and the kind of disk of the system drive.
void system_drive(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  const std::string letter = system_letter(machine.env());
  for (const RawVolume& v : in.scan.volumes) {
    // Case is ignored because the variable and the scan may write the letter differently.
    if (!equals_ignore_ascii_case(v.letter, letter)) continue;
    // The multiplication is done in double, so large byte counts cannot overflow, and a size of 0
    // counts as 1 to avoid a division by zero.
    const double free_pct =
        static_cast<double>(v.free) * 100.0 / static_cast<double>(std::max<std::uint64_t>(v.size, 1));
    const double free_gib = gib(v.free);
    // Either limit is enough: 100 GiB free of 2000 is only 5%, and 14 GiB free of 100 is 14% but
    // under 15 GiB.
    if (free_pct < 10 || free_gib < 15) {
      out.add("disk_space", Severity::warning, Category::storage,
              fill("Pouco espaço livre no disco {}: ({} GB)", {letter, rounded(free_gib)}),
              "Com o disco quase cheio, o Windows e os jogos ficam mais lentos para carregar e atualizar.",
              "Carregamentos mais rápidos", FindingFix{FixKind::page, "cleanup", "Liberar espaço"});
    }
    // Only the first volume with this letter counts, which keeps the finding from appearing twice.
    break;
  }
  // Looked up separately from the volume, so the kind of disk can be reported even when no volume
  // matched above.
  const RawDisk* disk = disk_of_letter(in.scan, letter);
  if (disk == nullptr) return;
  // Only a mechanical disk (3) and an SSD (4) give a finding; for any other media value the kind
  // is unknown and nothing is said.
  if (disk->media == 3) {
    out.add(
        "system_hdd", Severity::warning, Category::storage, "Windows instalado em HD (disco mecânico)",
        fill("O disco {} é mecânico. Um SSD deixa o Windows e os jogos muito mais rápidos para abrir e reduz travadas "
             "ao carregar o mapa.",
             {disk->name}),
        "Carregamentos 3–5x mais rápidos");
  } else if (disk->media == 4) {
    // Shares its id with the warning above, so the same entry reports either state. The bus only
    // changes the label.
    out.add("system_hdd", Severity::good, Category::storage,
            fill("Windows em {}", {disk->bus == 17 ? "SSD NVMe" : "SSD"}),
            fill("{} é rápido para o sistema e os jogos.", {disk->name}));
  }
}

// 15. Games on hard disks; a name repeated right after itself counts once.
void games_on_hdd(const CheckInputs& in, Findings& out) {
  std::vector<std::string> names;
  for (std::string& name : games_on_hard_disk(in.games, in.scan)) {
    // Only neighbours are compared, so A, A, B, A leaves A, B, A and a count of 3. The push_back
    // moves the name out of the result list, which is not used again.
    if (names.empty() || names.back() != name) names.push_back(std::move(name));
  }
  if (names.empty()) return;
  std::string joined;
  for (const std::string& name : names) {
    // Puts the comma before each name but the first, so none is left at the end.
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  out.add("games_hdd", Severity::warning, Category::storage, fill("{} jogo(s) instalados em HD", {whole(names.size())}),
          fill("{} estão em disco mecânico. Mover para um SSD reduz travadas e o tempo de carregamento.", {joined}),
          "Menos travadas");
}

}  // namespace

void run_display_memory_storage_checks(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  // Findings are added in this order. The checks only write to out and do not read each other's
  // findings, so none depends on an earlier one having run.
  refresh_rate(in, out);
  memory_channels(in, out);
  memory_speed(machine, in, out);
  memory_size(in, out);
  memory_integrity(machine, in, out);
  processor_power(machine, out);
  windows_settings(machine, out);
  system_drive(machine, in, out);
  games_on_hdd(in, out);
}

}  // namespace quorvel
