/*
 * Keeps the simulated PC's restore points and their on/off switch in one JSON document, and plays
 * the PowerShell command that creates a point. Each operation takes the state folder's lock, loads
 * the whole document and, if it changes something, writes the whole document back. As long as none
 * is stored, the machine file's "system_restore" section supplies it.
 */
#include "platform/sim/sim_restore.hpp"

#include <chrono>
#include <regex>

#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_language.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/sim_powershell.hpp"

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

constexpr const char* kDocument = "system-restore.json";
// 1440 minutes are 86400000 ms. The error text in restore_point_script quotes the same minutes, so
// the two must change together.
constexpr std::int64_t kMinimumSpacingMs = 1440LL * 60 * 1000;

// Uses the machine's clock, so the ages of points and the spacing between them follow simulated
// time.
std::int64_t now_ms(SimMachine& machine) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(machine.clock().now().time_since_epoch()).count();
}

// Read and written under the folder's lock.
json load(SimMachine& machine) {
  // A document built from the machine file is not written here. Until a save stores it, each load
  // counts the points' ages back from the current moment.
  if (const auto text = machine.state().read(kDocument)) return json::parse(*text);
  return initial_restore_document(machine.machine(), now_ms(machine));
}

// The lock must be held from load to save, or a change made by another process in between would be
// overwritten.
void save(SimMachine& machine, const json& doc) { machine.state().write(kDocument, doc.dump(1)); }

// Compiled once, on first use. The script must match from start to end; group 1 is the description
// and group 2 the type. A description containing a single quote, even a doubled one, does not
// match.
const std::regex& script_pattern() {
  static const std::regex pattern(
      R"(^\[Console\]::OutputEncoding=\[Text\.Encoding\]::UTF8; \$ErrorActionPreference='Stop'; )"
      R"(Checkpoint-Computer -Description '([^']*)' -RestorePointType '([A-Z_]+)' -WarningAction Stop$)");
  return pattern;
}

}  // namespace

json initial_restore_document(const json& machine, std::int64_t now_ms) {
  const json& config = section(machine, "system_restore");
  json points = json::array();
  const json& list = list_section(config, "points", "system_restore");
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Carries the index into error messages, so that a bad entry can be found in the machine file.
    const std::string where = element_path("system_restore.points", i);
    const json& p = as_object(list[i], where);
    // Up to a thousand years back.
    const double age_hours = field_number(p, "age_hours", 0.0, 0, 1000.0 * 366 * 24, where);
    // An age of 1.5 hours puts created_ms 5400000 before now_ms. At the upper bound of 8784000
    // hours the product is about 3.2e13, well within 64 bits.
    points.push_back({{"description", field_string(p, "description", "", where)},
                      {"type", field_string(p, "type", "MODIFY_SETTINGS", where)},
                      {"created_ms", now_ms - static_cast<std::int64_t>(age_hours * 3600.0 * 1000.0)}});
  }
  return {{"enabled", field_bool(config, "enabled", true, "system_restore")}, {"points", points}};
}

bool SimSystemRestore::enabled() {
  auto guard = machine_.state().lock();
  return load(machine_).at("enabled").get<bool>();
}

// Changes only the switch; existing points stay in the document and are still listed while it is
// off.
void SimSystemRestore::set_enabled(bool enabled) {
  auto guard = machine_.state().lock();
  json doc = load(machine_);
  doc["enabled"] = enabled;
  save(machine_, doc);
}

// Returns copies in stored order: the machine file's points first, then created ones, oldest
// first.
std::vector<SimRestorePoint> SimSystemRestore::points() {
  auto guard = machine_.state().lock();
  std::vector<SimRestorePoint> out;
  const json doc = load(machine_);
  for (const json& p : doc.at("points")) {
    out.push_back({p.at("description").get<std::string>(), p.at("type").get<std::string>(),
                   p.at("created_ms").get<std::int64_t>()});
  }
  return out;
}

// Returns nothing for a script that is not this command, leaving it to the caller. Otherwise
// rights, the switch and the spacing are checked in that order, and the first that fails decides
// the error text.
std::optional<ToolOutput> restore_point_script(SimMachine& machine, std::string_view script) {
  // The matches point into the script's characters, which must stay alive until the description
  // and type are copied out below.
  std::match_results<std::string_view::const_iterator> match;
  if (!std::regex_match(script.begin(), script.end(), match, script_pattern())) return std::nullopt;
  const bool english = speaks_english(machine.machine());
  constexpr std::string_view cmdlet = "Checkpoint-Computer";

  if (!machine.is_admin()) {
    return ToolOutput{1, "",
                      powershell_error(english, cmdlet,
                                       english ? "This command cannot be run due to the error: Access is denied."
                                               : "Este comando não pode ser executado devido ao erro: Acesso negado.",
                                       "PermissionDenied: (:) [Checkpoint-Computer], UnauthorizedAccessException",
                                       "System.UnauthorizedAccessException,Microsoft.PowerShell.Commands.CheckpointComputerCommand")};
  }
  // Held until the new point is saved, so two requests cannot both pass the spacing check.
  auto guard = machine.state().lock();
  json doc = load(machine);
  if (!doc.at("enabled").get<bool>()) {
    return ToolOutput{
        1, "",
        powershell_error(english, cmdlet,
                         english ? "The service cannot be started, either because it is disabled or because it has no "
                                   "enabled devices associated with it. (Exception from HRESULT: 0x80070422)"
                                 : "O serviço não pode ser iniciado porque está desabilitado ou porque não tem "
                                   "dispositivos habilitados associados a ele. (Exceção de HRESULT: 0x80070422)",
                         "NotSpecified: (:) [Checkpoint-Computer], COMException",
                         "System.Runtime.InteropServices.COMException,Microsoft.PowerShell.Commands.CheckpointComputerCommand")};
  }
  // Read once, so the spacing check and the new point's created_ms use the same moment.
  const std::int64_t now = now_ms(machine);
  for (const json& p : doc.at("points")) {
    // A point of whatever type blocks a new one, including those from the machine file. At an age
    // of 86399999 ms it still refuses, at 86400000 it no longer does. A point dated after now
    // gives a negative age and refuses too.
    if (now - p.at("created_ms").get<std::int64_t>() < kMinimumSpacingMs) {
      return ToolOutput{
          1, "",
          powershell_error(
              english, cmdlet,
              english ? "The running command stopped because the preference variable \"WarningPreference\" or common "
                        "parameter is set to Stop: A new system restore point cannot be created because one has "
                        "already been created within the past 1440 minutes. The frequency of restore point creation "
                        "can be changed by creating the DWORD value 'SystemRestorePointCreationFrequency' under the "
                        "registry key 'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore'."
                      : "O comando em execução foi interrompido porque a variável de preferência \"WarningPreference\" "
                        "ou o parâmetro comum está definido como Stop: Não é possível criar um novo ponto de "
                        "restauração do sistema porque já foi criado um nos últimos 1440 minutos. A frequência de "
                        "criação de pontos de restauração pode ser alterada criando o valor DWORD "
                        "'SystemRestorePointCreationFrequency' na chave do Registro "
                        "'HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore'.",
              "OperationStopped: (:) [Checkpoint-Computer], ParentContainsErrorRecordException",
              "ActionPreferenceStop,Microsoft.PowerShell.Commands.CheckpointComputerCommand")};
    }
  }
  doc["points"].push_back({{"description", match[1].str()}, {"type", match[2].str()}, {"created_ms", now}});
  save(machine, doc);
  return ToolOutput{0, "", ""};
}

}  // namespace quorvel::platform::sim
