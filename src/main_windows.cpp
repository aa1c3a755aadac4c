// The executable on Windows: the process entry of main.cpp on the real PC. The elevated
// instance is whole; the desktop application's window host (a WebView2 window with its tray)
// is not part of this build, so the desktop mode says where the interface runs instead.

#include <cstdio>
#include <memory>

#include "app/app_run.hpp"
#include "app/process_entry.hpp"
#include "platform/own_process.hpp"
#include "platform/win32/win32_machine.hpp"

namespace {

using quorvel::platform::Machine;

std::unique_ptr<Machine> open_windows_pc(const std::vector<std::string>&) {
  return std::make_unique<quorvel::platform::win32::Win32Machine>();
}

int desktop_unavailable(Machine&, const std::vector<std::string>&) {
  quorvel::platform::show_utf8_on_console();
  std::fputs(
      "O Quorvel ainda não tem janela no Windows: rode \"quorvel-dev.exe serve\" e abra no navegador o endereço "
      "que ele mostrar (em 127.0.0.1, com o token desta execução).\n",
      stderr);
  return quorvel::kStartFailedExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  return quorvel::program_main(argc, argv,
                               {.open_machine = open_windows_pc,
                                .desktop = desktop_unavailable,
                                .elevated = quorvel::elevated_mode});
}
