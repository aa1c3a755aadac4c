/*
 * Holds the fixed table of tweaks as data, turns a tweak's status into JSON, and converts
 * accessibility hotkey flags to and from their backup form. The kind in a row decides how
 * apply_one_tweak reads, records and changes that setting; the rest of the row identifies and
 * describes it. Lookups hand out pointers into one constant table, so callers share it without
 * copying. The two hotkey functions form a round trip: the undo record written by one is what the
 * other reads back before flags are changed.
 */
#include "tweaks/tweak_catalogue.hpp"

#include <array>
#include <limits>

namespace quorvel {
namespace {

using platform::RegistryHive;
constexpr auto HKCU = RegistryHive::HKEY_CURRENT_USER;
// kHags is the one table below that uses this hive. Writing here normally needs administrator
// rights, while the HKCU tables stay within the user's own settings.
constexpr auto HKLM = RegistryHive::HKEY_LOCAL_MACHINE;

// revert_value, value_if_absent, key, value_name, wanted, hive
constexpr std::array<RegValueRule, 1> kGameMode = {{
    {0, 1, "Software\\Microsoft\\GameBar", "AutoGameModeEnabled", 1, HKCU},
}};
// Both values must be written for the tweak. The fields are positional and the first two have
// interchangeable types, so swapping them would still compile.
constexpr std::array<RegValueRule, 2> kGameDvrOff = {{
    {1, 1, "System\\GameConfigStore", "GameDVR_Enabled", 0, HKCU},
    {1, 1, "Software\\Microsoft\\Windows\\CurrentVersion\\GameDVR", "AppCaptureEnabled", 0, HKCU},
}};
// Unlike the other tables, this one gives no value_if_absent: a missing HwSchMode has no number
// assumed for it.
constexpr std::array<RegValueRule, 1> kHags = {{
    {1, std::nullopt, "SYSTEM\\CurrentControlSet\\Control\\GraphicsDrivers", "HwSchMode", 2, HKLM},
}};
constexpr std::array<RegValueRule, 1> kTransparencyOff = {{
    {1, 1, "Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", "EnableTransparency", 0, HKCU},
}};
// The two values have opposite senses: 1 in the first and 0 in the second both block background
// apps. Neither rule names a revert_value.
constexpr std::array<RegValueRule, 2> kBackgroundAppsOff = {{
    {std::nullopt, 0, "Software\\Microsoft\\Windows\\CurrentVersion\\BackgroundAccessApplications",
     "GlobalUserDisabled", 1, HKCU},
    {std::nullopt, 1, "Software\\Microsoft\\Windows\\CurrentVersion\\Search", "BackgroundAppGlobalToggle", 0, HKCU},
}};

const std::array<TweakDef, 11>& rows() {
  // Built once, on the first call, and kept until the process ends, which keeps pointers and spans
  // into it valid. The count appears here and in the return type, and both must change with the
  // number of rows. A row's id is also the key of its undo record in the Store, so renaming one
  // leaves records saved under the old id unfound.
  static const std::array<TweakDef, 11> catalogue = {{
      {tweak_kind::PerformancePlan{}, "power_plan", "Plano de energia de alto desempenho",
       "Mantém o processador em frequência alta, sem economizar energia durante o jogo. Reduz quedas de FPS "
       "causadas pelo processador \"dormindo\".",
       "energia", "alto", false, false, true},
      {tweak_kind::Registry{std::nullopt, kGameMode}, "game_mode", "Modo de Jogo do Windows",
       "O Windows dá prioridade ao jogo aberto e evita instalar atualizações e mostrar notificações durante a "
       "partida.",
       "jogos", "medio", false, false, true},
      {tweak_kind::Registry{std::nullopt, kGameDvrOff}, "game_dvr_off",
       "Desligar gravação em segundo plano (Xbox Game Bar)",
       "A Game Bar pode ficar gravando os últimos minutos do jogo o tempo todo, o que gasta GPU e disco. Você "
       "ainda pode abrir a Game Bar com Win+G.",
       "jogos", "medio", false, false, true},
      {tweak_kind::GpuScheduling{kHags}, "hags", "Agendamento de GPU acelerado por hardware",
       "A própria placa de vídeo organiza suas tarefas, o que pode reduzir um pouco a latência e aliviar o "
       "processador. Nos testes o FPS quase não muda; o motivo principal para ligar é que o DLSS Frame "
       "Generation exige.",
       "graficos", "baixo", true, true, false},
      {tweak_kind::DirectXUserSetting{22000, "SwapEffectUpgradeEnable", "1"}, "windowed_optimizations",
       "Otimizações para jogos em janela",
       "Recurso oficial do Windows 11 que faz jogos DirectX 10/11 em janela ou tela cheia sem bordas usarem o "
       "modo de imagem moderno: menos atraso e suporte a taxa variável e Auto HDR.",
       "graficos", "medio", false, false, true},
      {tweak_kind::DirectXUserSetting{22000, "VRROptimizeEnable", "1"}, "vrr_optimizations",
       "Taxa variável (VRR) em jogos em janela",
       "Faz jogos DirectX 11/12 em janela ou tela cheia sem bordas usarem o G-Sync/FreeSync do monitor, mesmo "
       "os que não suportam sozinhos: menos tearing e travadinhas.",
       "graficos", "medio", false, false, false},
      {tweak_kind::MouseAcceleration{}, "mouse_accel_off", "Desligar aceleração do mouse",
       "Desativa o \"Aumentar precisão do ponteiro\". O cursor passa a andar sempre a mesma distância para o "
       "mesmo movimento, o que deixa a mira mais consistente.",
       "entrada", "medio", false, false, true},
      {tweak_kind::AccessibilityHotkeys{}, "accessibility_hotkeys_off", "Desligar atalhos de acessibilidade",
       "Evita que apertar Shift 5 vezes (Teclas de Aderência) ou segurar Shift/NumLock abra janelas no meio do "
       "jogo. Os recursos continuam disponíveis nas Configurações.",
       "entrada", "baixo", false, false, true},
      {tweak_kind::Registry{"ImmersiveColorSet", kTransparencyOff}, "transparency_off",
       "Desligar efeitos de transparência",
       "Remove o efeito de vidro da barra de tarefas e menus. O ganho de FPS é quase nulo: é mais um ajuste "
       "visual para PCs muito fracos.",
       "graficos", "baixo", false, false, false},
      {tweak_kind::Registry{std::nullopt, kBackgroundAppsOff}, "background_apps_off",
       "Bloquear apps da Microsoft Store em segundo plano",
       "Impede que apps da Store (Clima, Notícias, etc.) rodem escondidos. Libera um pouco de memória; o ganho "
       "de FPS é pequeno. Esses apps podem parar de enviar notificações.",
       "sistema", "baixo", false, false, false},
      {tweak_kind::WifiPowerSaving{}, "wifi_power_max", "Wi-Fi sem economia de energia",
       "Na economia de energia, a placa de Wi-Fi \"cochila\" entre um pacote e outro, o que soma atraso e picos "
       "de ping, principalmente em notebook na bateria. Fica no desempenho máximo enquanto este plano de "
       "energia estiver ativo.",
       "rede", "medio", false, false, false},
  }};
  return catalogue;
}

// Accepts whole numbers from 0 to 4294967295 and answers nullopt for anything else, such as -1,
// 1.0, null or text. The range is checked before the cast because 4294967296 would otherwise wrap
// to 0.
std::optional<std::uint32_t> backup_u32(const SortedJson& v) {
  // Tested first because is_number_integer is also true for unsigned numbers, and reading a very
  // large one as int64_t could turn it negative.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  } else if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= std::numeric_limits<std::uint32_t>::max()) return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

}  // namespace

std::span<const TweakDef> tweak_catalogue() { return rows(); }

// The match is exact and case-sensitive. A successful result is never a null pointer, which
// apply_one_tweak relies on when it dereferences it.
Result<const TweakDef*> find_tweak_def(std::string_view id) {
  // Iterating by reference matters: the address returned must be that of the table's row, not of a
  // loop copy.
  for (const TweakDef& row : rows()) {
    if (row.id == id) return &row;
  }
  return fail_with_cause("Otimização desconhecida", id);
}

Json to_json(const TweakStatus& s) {
  Json j = Json::object();
  j["id"] = s.id;
  j["name"] = s.name;
  j["description"] = s.description;
  j["category"] = s.category;
  j["impact"] = s.impact;
  j["requiresAdmin"] = s.requiresAdmin;
  j["requiresRestart"] = s.requiresRestart;
  j["recommended"] = s.recommended;
  j["applied"] = s.applied;
  j["appliedByQuorvel"] = s.appliedByQuorvel;
  j["available"] = s.available;
  // The key stays present as null when there is no note, so readers need not handle a missing
  // field.
  j["note"] = s.note ? Json(*s.note) : Json(nullptr);
  return j;
}

// make_change dereferences the parsed result directly, so the keys and number types written here
// must stay readable by hotkey_flags_from_backup.
SortedJson to_backup_json(const HotkeyFlags& flags) {
  return SortedJson{{"filter", flags.filter}, {"sticky", flags.sticky}, {"toggle", flags.toggle}};
}

// Reads two shapes: an object with named fields, or an array of exactly three numbers in the order
// sticky, filter, toggle. For example, [1, 2, 3] gives sticky 1, filter 2 and toggle 3. Names in
// `repeated` affect the object form alone.
std::optional<HotkeyFlags> hotkey_flags_from_backup(const SortedJson& data, const std::set<std::string>& repeated) {
  std::optional<std::uint32_t> sticky, filter, toggle;
  if (data.is_object()) {
    const auto field = [&](const char* key) -> std::optional<std::uint32_t> {
      const auto it = data.find(key);
      // A missing key and one listed in `repeated` both count as unreadable; the end check comes
      // first, so the iterator is dereferenced only when it points at a value.
      return it == data.end() || repeated.contains(key) ? std::nullopt : backup_u32(*it);
    };
    sticky = field("sticky");
    filter = field("filter");
    toggle = field("toggle");
  } else if (data.is_array() && data.size() == 3) {
    sticky = backup_u32(data[0]);
    filter = backup_u32(data[1]);
    toggle = backup_u32(data[2]);
  }
  // All or nothing: one unreadable flag rejects the whole record, so a partial set is never
  // returned.
  if (!sticky || !filter || !toggle) return std::nullopt;
  return HotkeyFlags{*sticky, *filter, *toggle};
}

}  // namespace quorvel
