// The executable on Windows: the process entry of main.cpp on the real PC. The elevated
// instance is whole; the desktop application's window host (a WebView2 window with its tray)
// is not part of this build, so the desktop mode says where the interface runs instead.
//
// A GUI-subsystem program (src/CMakeLists.txt): the system opens no console for it, nor for
// the elevated instance the desktop application starts for each batch, whose window a terminal
// would show and whose closing would end the batch half-way. What it says to a person goes where
// that person sees it (platform::tell_person).

#include <memory>

#include "app/app_run.hpp"
#include "app/process_entry.hpp"
#include "common/fatal_error.hpp"
#include "platform/own_process.hpp"
#include "platform/win32/win32_machine.hpp"

namespace {

using quorvel::platform::Machine;

std::unique_ptr<Machine> open_windows_pc(const std::vector<std::string>&) {
  return std::make_unique<quorvel::platform::win32::Win32Machine>();
}

int desktop_unavailable(Machine&, const std::vector<std::string>&) {
  quorvel::platform::tell_person(
      "O Quorvel ainda não tem janela no Windows: rode \"quorvel-dev.exe serve\" e abra no navegador o endereço "
      "que ele mostrar (em 127.0.0.1, com o token desta execução).");
  return quorvel::kStartFailedExitCode;
}

// The handler of fatal errors that the crash log's hook passes each report on to: the report
// reaches the person even with no standard error to print it on.
void tell_fatal_error(const quorvel::FailureReport& report) {
  quorvel::platform::tell_person(quorvel::format_failure_report(report));
}

}  // namespace

int main(int argc, char** argv) {
  (void)quorvel::set_fatal_error_handler(tell_fatal_error);
  return quorvel::program_main(argc, argv,
                               {.open_machine = open_windows_pc,
                                .desktop = desktop_unavailable,
                                .elevated = quorvel::elevated_mode});
}
