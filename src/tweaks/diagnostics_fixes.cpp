/*
 * Turns a fix id into a short list of registry or power operations plus a closing sentence, and
 * runs that list with administrator rights. The lookup only builds data and touches nothing on the
 * machine; run_fix hands the batch to the elevated runner and calls the success callback only once
 * that has succeeded. The elevated side checks each operation against its own allow-lists, so a
 * new or changed fix needs a matching entry there.
 */
#include "tweaks/diagnostics_fixes.hpp"

#include "power/powercfg.hpp"
#include "tweaks/elevated_runner.hpp"

namespace quorvel {
namespace {

// An empty value means deletion, which lets Windows fall back to its built-in behaviour.
Op remove_value(std::string_view key, std::string_view name) {
  return RegWrite{std::string(key), std::string(name), std::nullopt};
}

Op processor_setting(std::string_view setting, std::uint32_t value) {
  return PowerSetting{std::string(setting), value};
}

}  // namespace

std::optional<DiagnosticsFix> find_diagnostics_fix(std::string_view id) {
  if (id == "wu") {
    // 3 is the manual start type of a Windows service, and the executor's allow-list accepts no
    // other value for this entry.
    return DiagnosticsFix{{RegWrite{"SYSTEM\\CurrentControlSet\\Services\\wuauserv", "Start", RegData::dword(3)}},
                          "Windows Update reativado."};
  }
  if (id == "mpo") {
    return DiagnosticsFix{{remove_value("SOFTWARE\\Microsoft\\Windows\\Dwm", "OverlayTestMode")},
                          "MPO religado. Reinicie o PC para valer."};
  }
  if (id == "timer") {
    return DiagnosticsFix{
        {remove_value("SYSTEM\\CurrentControlSet\\Control\\Session Manager\\kernel", "GlobalTimerResolutionRequests")},
        "Temporizador de volta ao padrão. Vale a partir do próximo reinício."};
  }
  if (id == "cpu_idle") {
    return DiagnosticsFix{{processor_setting(kProcessorIdleDisable, 0)},
                          "Economia de energia do processador restaurada."};
  }
  if (id == "cpu_boost") {
    return DiagnosticsFix{{processor_setting(kProcessorBoostMode, 2)}, "Turbo do processador ligado."};
  }
  if (id == "cpu_max_state") {
    return DiagnosticsFix{{processor_setting(kProcessorMaxState, 100)}, "Processador liberado para 100%."};
  }
  if (id == "cpu_mitigations") {
    constexpr std::string_view key = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Memory Management";
    // The operations run in order and stop at the first error, so a failure on the first value
    // leaves the mask in place.
    return DiagnosticsFix{
        {remove_value(key, "FeatureSettingsOverride"), remove_value(key, "FeatureSettingsOverrideMask")},
        "Proteções do processador religadas. Reinicie o PC para valer."};
  }
  return std::nullopt;
}

Result<std::string> run_fix(platform::Machine& machine, std::string_view id, const std::function<void()>& on_success) {
  auto fix = find_diagnostics_fix(id);
  if (!fix) return fail("Correção desconhecida.");
  // Moves only the batch out of the fix; the sentence in done is a view of a string literal and
  // stays valid for the return below.
  auto ran = run_elevated(machine, std::move(fix->batch));
  if (!ran) return tl::unexpected(ran.error());
  if (on_success) on_success();
  return std::string(fix->done);
}

Result<std::string> create_restore_point(platform::Machine& machine) { return run_elevated(machine, {RestorePoint{}}); }

}  // namespace quorvel
