// Checks 16 to 27 of the check-up: graphics drivers, system state, PC health.

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/text.hpp"
#include "diagnostics/checkup_checks.hpp"
#include "hardware/driver_page.hpp"
#include "hardware/metrics.hpp"
#include "lib/registry_reader.hpp"
#include "session/startup_programs.hpp"

namespace quorvel {
namespace {

// A signed decimal number with an optional leading "+" or "-"; none for anything else.
std::optional<std::int64_t> signed_number(std::string_view text) {
  // std::from_chars takes a minus sign itself but rejects a plus, so a leading "+" has to be
  // dropped by hand before the parse.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::int64_t n = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Both tests are needed. The error code catches text with no digits and values too big for 64
  // bits, while the end pointer catches trailing characters: "12a" parses as 12 but stops before
  // the "a", so it is refused.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// Days from 1970-01-01 in the proleptic Gregorian calendar, for any month and day numbers
// (13 and 40 run on into the next year and month, as the arithmetic takes them).
std::int64_t day_number(std::int64_t y, std::int64_t m, std::int64_t d) {
  // The year is taken to start in March, so January and February count as the last months of the
  // year before. That puts the leap day at the very end, where it shifts no other month.
  y -= m <= 2 ? 1 : 0;
  // Integer division rounds toward zero, so negative years are moved down by 399 first to get the
  // floor. Without this, the year within the era could come out negative.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // Day of the March-based year, from 0. The 153/5 slope reproduces the 31 and 30 day pattern of
  // the months: 1 March gives 0, and 1 January (month 10 here) gives 1532 / 5 = 306.
  const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era of 400 years has 146097 days, and 719468 is the distance from 1 March of year 0 to
  // 1970-01-01. Check with 1970-01-01 itself: y = 1969, era 4, yoe 369, doy 306, doe 135080, and
  // 584388 + 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

// The day number of a "yyyy-MM-dd" driver date; none when it does not have three numbers.
std::optional<std::int64_t> date_day_number(std::string_view date) {
  std::int64_t parts[3] = {};
  for (int i = 0; i < 3; ++i) {
    // In the third round a missing dash is normal: substr with npos then takes the whole rest. A
    // date that starts with a dash gives an empty first part, which signed_number refuses.
    const std::size_t dash = date.find('-');
    if (i < 2 && dash == std::string_view::npos) return std::nullopt;
    const auto n = signed_number(date.substr(0, dash));
    if (!n) return std::nullopt;
    parts[i] = *n;
    date = dash == std::string_view::npos ? std::string_view() : date.substr(dash + 1);
  }
  // Far outside any calendar the arithmetic would overflow; such a date is not a date.
  for (const std::int64_t p : parts) {
    if (p < -1'000'000'000 || p > 1'000'000'000) return std::nullopt;
  }
  return day_number(parts[0], parts[1], parts[2]);
}

// Whole days on the same scale as day_number, so that a driver's age is a plain subtraction of the
// two.
std::int64_t today(platform::Machine& machine) {
  return static_cast<std::int64_t>(platform::unix_seconds(machine.clock().now()) / 86400);
}

// 16. A controller on Windows' basic driver, or a driver older than a year and a half.
void graphics_drivers(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  const std::int64_t now = today(machine);
  for (const RawGpu& gpu : in.scan.gpus) {
    // This finding stands in for the age check, hence the continue below: the date of the basic
    // driver says nothing about the maker's driver. The download page is looked up by adapter name
    // because the vendor field holds Microsoft here; the age finding looks it up by vendor.
    if (to_lower(gpu.vendor).find("microsoft") != std::string::npos) {
      out.add("gpu_driver", Severity::critical, Category::hardware, "Placa de vídeo sem driver",
              "O Windows está usando o driver básico da Microsoft. Instale o driver do fabricante: sem ele os jogos "
              "rodam muito mal.",
              "FPS muito maior",
              FindingFix{FixKind::open, std::string(driver_page_for_gpu(gpu.name)), "Baixar driver"});
      continue;
    }
    // An empty or unreadable date leaves the adapter without a finding, since no age can be worked
    // out from it.
    const auto day = date_day_number(gpu.date);
    if (!day) continue;
    const std::int64_t age = now - *day;
    // A negative age means the driver is dated after the PC's clock, so nothing can be said about
    // it. The limit itself still passes: a driver dated 2024-01-01 (day 19723) is first reported
    // at 541 days, on day 20264, which is 2025-06-25.
    if (age < 0 || age <= 540) continue;
    // The id includes the adapter name, so differently named old cards get separate ids.
    out.add("gpu_driver:" + gpu.name, Severity::info, Category::hardware, fill("Driver de vídeo de {}", {gpu.date}),
            fill("O driver da {} tem mais de um ano e meio. Drivers novos trazem otimizações para jogos recentes.",
                 {gpu.name}),
            std::nullopt,
            FindingFix{FixKind::open, std::string(driver_page_for_gpu(gpu.vendor)), "Verificar atualização"});
  }
}

// 17. A dedicated adapter beside another one: games may start on the weaker.
void two_adapters(const CheckInputs& in, Findings& out) {
  // The none_of test keeps a PC with two integrated adapters quiet, as there is no stronger card
  // to steer the games to.
  if (in.gpus.size() < 2 || std::none_of(in.gpus.begin(), in.gpus.end(), is_dedicated)) return;
  out.add("hybrid_gpu", Severity::info, Category::hardware, "Duas placas de vídeo neste PC",
          "Às vezes o Windows abre o jogo na placa integrada, que é bem mais fraca. Na tela de Jogos, o Quorvel pode "
          "forçar cada jogo a usar a placa dedicada.",
          "Até 3x mais FPS se o jogo estiver na integrada", FindingFix{FixKind::page, "games", "Ver jogos"});
}

// 18. No page file at all, as far as Windows could tell.
void page_file(const CheckInputs& in, Findings& out) {
  // All three facts must agree. An empty list proves nothing if it could not be read, and with
  // automatic management Windows looks after the page file itself.
  if (!in.scan.pagefilesRead || !in.scan.pagefiles.empty() || in.scan.autoPagefile) return;
  out.add("pagefile", Severity::warning, Category::windows, "Arquivo de paginação desativado",
          "Muitos \"otimizadores\" desligam isso, mas sem ele jogos podem fechar sozinhos quando a memória enche. "
          "Reative em: Sistema > Sobre > Configurações avançadas > Desempenho > Avançado > Memória virtual.",
          "Evita jogos fechando");
}

// 19. Running on battery.
void battery(platform::Machine& machine, Findings& out) {
  const auto battery = read_battery(machine.system_info());
  // Without a battery reading there is no finding, just as when the PC is on mains power.
  if (!battery || battery->on_ac) return;
  out.add("battery", Severity::warning, Category::windows, "Notebook na bateria",
          "Na bateria o Windows e a placa de vídeo limitam o desempenho para economizar. Ligue na tomada para jogar.",
          "Até 2x mais FPS");
}

// 20. Memory nearly full right now (nothing when Windows could not say).
void memory_in_use(const CheckInputs& in, Findings& out) {
  if (!in.memory) return;
  // The floor of 1 prevents a division by zero should the total be reported as 0.
  const double total = static_cast<double>(std::max<std::uint64_t>(in.memory->first, 1));
  // The pair holds total and free memory. Both are converted to double before the subtraction, so
  // a free figure above the total gives a negative percentage instead of a huge wrapped unsigned
  // number. With 16 GiB total and 2 GiB free this is 87.5, which is reported; exactly 85 is not.
  const double used = (static_cast<double>(in.memory->first) - static_cast<double>(in.memory->second)) * 100.0 / total;
  if (used <= 85) return;
  out.add("ram_usage", Severity::warning, Category::windows,
          fill("Memória quase cheia agora ({}% em uso)", {rounded(used)}),
          "Com a RAM cheia, o jogo disputa espaço com outros programas e engasga. Feche o que não estiver usando.",
          "Menos travadas", FindingFix{FixKind::page, "processes", "Ver processos"});
}

// 21. A week or more without a restart.
void uptime(platform::Machine& machine, Findings& out) {
  const std::uint64_t ms = machine.system_info().get_tick_count64();
  // Seven days are 604,800,000 ms, so the limit is one millisecond less and a PC up for exactly a
  // week is reported. The division in the text rounds down, so it shows at least 7, and 7.9 days
  // still read as 7.
  if (ms <= 604'799'999) return;
  out.add("uptime", Severity::info, Category::windows,
          fill("PC ligado há {} dias sem reiniciar", {whole(ms / 86'400'000)}),
          "Reiniciar de vez em quando libera memória presa e conclui atualizações pendentes do Windows.");
}

// 22. Many programs starting with Windows.
void startup_programs(platform::Machine& machine, Findings& out) {
  const auto items = list_startup_entries(machine);
  // Entries the user has already switched off stay in the list, so they must be left out of the
  // count. Nine enabled programs are the first number reported.
  const auto enabled = static_cast<std::uint64_t>(
      std::count_if(items.begin(), items.end(), [](const StartupItem& item) { return item.enabled; }));
  if (enabled <= 8) return;
  out.add("startup", Severity::info, Category::windows, fill("{} programas abrem com o Windows", {whole(enabled)}),
          "Cada um deles ocupa memória e processador em segundo plano, inclusive durante o jogo.", "Mais RAM livre",
          FindingFix{FixKind::page, "startup", "Revisar inicialização"});
}

// 23 to 25. What the System log recorded in the last 30 days.
void event_log(const CheckInputs& in, Findings& out) {
  const RawScan& scan = in.scan;
  if (scan.gpuResets > 0) {
    const std::string times = scan.gpuResets == 1 ? "1 vez" : fill("{} vezes", {whole(scan.gpuResets)});
    // The first scanned adapter picks the driver page, because the reset count is not tied to a
    // card. The empty test must come first: front() on an empty vector is undefined.
    const std::string vendor = scan.gpus.empty() ? std::string() : scan.gpus.front().vendor;
    // One or two resets in the period are a warning; from the third on the finding is critical.
    out.add("health_gpu_resets", scan.gpuResets >= 3 ? Severity::critical : Severity::warning, Category::health,
            fill("O driver de vídeo travou {} nos últimos 30 dias", {times}),
            "Nessas horas a tela pisca, o jogo trava ou fecha e o Windows reinicia o driver. Costuma ser driver com "
            "problema, overclock ou undervolt instável, ou a placa esquentando demais.",
            "Menos travamentos",
            FindingFix{FixKind::open, std::string(driver_page_for_gpu(vendor)), "Atualizar driver"});
  }
  if (scan.wheaErrors > 0) {
    out.add(
        "health_whea", Severity::critical, Category::health,
        fill("O Windows registrou {} erros de hardware em 30 dias", {whole(scan.wheaErrors)}),
        "São avisos do processador, da memória ou da placa-mãe (WHEA). Quase sempre é overclock ou XMP instável; às "
        "vezes, uma peça com defeito. Teste com o XMP desligado ou num perfil mais lento e veja se os erros param.",
        "Menos telas azuis e jogos fechando");
  }
  // The else branch hangs on this test alone, so it has to check the other two counts again. With
  // one driver reset and no unexpected shutdown, for instance, the good finding must stay out
  // although this condition is false.
  if (scan.unexpectedShutdowns > 0) {
    out.add(
        "health_shutdowns", Severity::warning, Category::health,
        fill("{} {} o PC desligou sem fechar o Windows",
             {whole(scan.unexpectedShutdowns), scan.unexpectedShutdowns == 1 ? "vez" : "vezes"}),
        "Nos últimos 30 dias o PC travou, reiniciou sozinho ou foi desligado no botão. Se não foi você no botão, as "
        "causas comuns são superaquecimento, fonte fraca ou instabilidade.");
  } else if (scan.gpuResets == 0 && scan.wheaErrors == 0 && scan.eventsRead) {
    // A clean record only when the log could be searched: unread counts are no record at all.
    out.add("health_stable", Severity::good, Category::health, "Nenhum travamento ou erro de hardware em 30 dias",
            "O driver de vídeo não travou, o Windows não registrou erros de hardware e o PC não desligou sozinho.");
  }
}

// Plain comparisons do not depend on the locale and are well defined for negative char values,
// which std::isdigit is not.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_alnum(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string hex_upper(std::uint32_t n) {
  // A 32-bit number takes at most 8 hex digits, so the conversion cannot run out of room and its
  // error code can be ignored. std::to_chars writes lower-case digits and no terminator, hence the
  // length taken from the end pointer and the change to capitals.
  char buffer[9];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n, 16);
  (void)ec;
  return ascii_upper(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// 26. Intel Core 13th and 14th generation desktop parts and the microcode that stops their
// degradation.
void intel_microcode(platform::Machine& machine, const CheckInputs& in, const std::string& cpu, Findings& out) {
  // Every doubt from here to the revision test ends in a silent return, so both findings are given
  // just for processors whose model and microcode were really recognised.
  if (in.laptop()) return;
  const std::string lower = to_lower(cpu);
  std::size_t at = std::string::npos;
  // Finds where the model number starts: in "Intel(R) Core(TM) i7-13700K" the position moves past
  // " i7-" to "13700k". Matching is done on the lower-case copy, so the patterns must be lower
  // case too.
  for (std::string_view pattern : {" i5-", " i7-", " i9-"}) {
    at = lower.find(pattern);
    if (at != std::string::npos) {
      at += pattern.size();
      break;
    }
  }
  if (at == std::string::npos) return;
  std::size_t end = at;
  while (end < lower.size() && is_ascii_alnum(lower[end])) ++end;
  const std::string_view model = std::string_view(lower).substr(at, end - at);
  // The size test protects the iterator range of five characters. Four-digit models drop out here:
  // in "9900k" the fifth character is a letter.
  if (model.size() < 5 || !std::all_of(model.begin(), model.begin() + 5, is_ascii_digit)) return;
  // A sixth digit would make it another numbering scheme, so exactly five digits are accepted.
  if (model.size() > 5 && is_ascii_digit(model[5])) return;
  if (!model.starts_with("13") && !model.starts_with("14")) return;
  // Letters after the digits tell the variants apart: "13900hx" and "13700t" are left out, while
  // "13900k", "14700kf" and a bare "13400" go on.
  if (model.substr(5).find_first_of("hupt") != std::string_view::npos) return;

  const auto value = read_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE,
                                         "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", "Update Revision");
  if (!value || !value->is_binary()) return;
  const auto& bytes = std::get<std::vector<std::uint8_t>>(value->value);
  if (bytes.size() < 8) return;
  // The revision sits in the upper four of the eight bytes, lowest byte first: 2B 01 00 00 there
  // gives 0x12B. Each byte is widened to 32 bits unsigned before the shift, so that moving the top
  // byte by 24 cannot run into the sign bit of an int.
  const std::uint32_t revision = std::uint32_t{bytes[4]} | std::uint32_t{bytes[5]} << 8 |
                                 std::uint32_t{bytes[6]} << 16 | std::uint32_t{bytes[7]} << 24;
  // The comparison is numeric and 0x12B itself passes: 0x129 gives the critical finding, 0x12B and
  // later the good one.
  if (revision < 0x12B) {
    out.add("health_microcode", Severity::critical, Category::health,
            "Atualize a BIOS: seu processador está sem a correção da Intel",
            fill("O {} está com o microcode 0x{}. A Intel corrigiu a degradação dos Core de 13ª e 14ª geração no "
                 "microcode 0x12B, que vem na atualização de BIOS da placa-mãe ({}). Sem ela, o processador pode ficar "
                 "instável com o tempo.",
                 {cpu, hex_upper(revision), in.scan.model}),
            "Evita dano permanente ao processador");
  } else {
    out.add("health_microcode", Severity::good, Category::health, "Processador Intel com a correção mais recente",
            fill("Microcode 0x{}: já inclui a correção da Intel para os Core de 13ª e 14ª geração.",
                 {hex_upper(revision)}));
  }
}

// 27. AMD's chipset driver, which puts games on the cache chiplet of two-chiplet X3D parts.
void amd_x3d_driver(platform::Machine& machine, const std::string& cpu, Findings& out) {
  bool two_chiplets = false;
  // The search is case-sensitive and runs on the name as read, unlike the Intel check. X3D parts
  // with one chiplet are missing from the list on purpose of the check: they have no second
  // chiplet to land on.
  for (std::string_view model : {"7900X3D", "7950X3D", "9900X3D", "9950X3D"}) {
    two_chiplets = two_chiplets || cpu.find(model) != std::string::npos;
  }
  if (!two_chiplets) return;
  // The presence of the service's Start value is what counts as installed; the number stored in it
  // is not looked at.
  if (read_registry_value(machine.registry(), RegistryHive::HKEY_LOCAL_MACHINE,
                          "SYSTEM\\CurrentControlSet\\Services\\amd3dvcache", "Start")) {
    out.add("health_x3d", Severity::good, Category::health, "Driver do 3D V-Cache instalado",
            "O Windows consegue colocar os jogos nos núcleos com o cache extra do seu Ryzen X3D.");
  } else {
    out.add("health_x3d", Severity::warning, Category::health, "Falta o driver de chipset da AMD para o seu Ryzen X3D",
            "Processadores X3D com dois chiplets precisam do driver de chipset da AMD (3D V-Cache Performance "
            "Optimizer) e da Xbox Game Bar para colocar o jogo nos núcleos com cache extra. Sem ele, o jogo pode rodar "
            "nos núcleos errados.",
            "Até 15% mais FPS em jogos que dependem do cache",
            FindingFix{FixKind::open, std::string(kAmdDriverPage), "Baixar driver de chipset"});
  }
}

}  // namespace

// Each helper adds its own findings or returns without a word, and none reads what another one
// added.
void run_driver_state_health_checks(platform::Machine& machine, const CheckInputs& in, Findings& out) {
  graphics_drivers(machine, in, out);
  two_adapters(in, out);
  page_file(in, out);
  battery(machine, out);
  memory_in_use(in, out);
  uptime(machine, out);
  startup_programs(machine, out);
  event_log(in, out);
  // Read once for both processor checks, which then match against the same name.
  const std::string cpu = processor_name(machine);
  intel_microcode(machine, in, cpu, out);
  amd_x3d_driver(machine, cpu, out);
}

}  // namespace quorvel
