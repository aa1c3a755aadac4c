// quorvel.exe's process entry (the crash hook first, the arguments read, the real PC, the crash
// log pointed at it) with a desktop mode that does what its first argument asks: "falha" writes
// through a null pointer, "excecao" lets an exception leave a thread (the end-to-end check reads
// the entry each leaves in the crash log under %LOCALAPPDATA%), "eco" prints the arguments after
// it, one a line, as the entry read them, "diz" tells the person its second argument as
// quorvel.exe tells its sentence, "console" answers whether the system gave it a console (exit
// code 1) or not (0) and whether it fails on a missing medium quietly (exit code 2 when not).

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/process_entry.hpp"
#include "platform/own_process.hpp"
#include "platform/win32/win32_machine.hpp"

#include <windows.h>

namespace {

// An address the compiler can't see is null, so the write is really made.
volatile std::uintptr_t g_nowhere = 0;

[[gnu::noinline]] void write_through_null() { *reinterpret_cast<volatile int*>(g_nowhere) = 1; }

[[gnu::noinline]] void throw_from_here() { throw std::runtime_error("falha de teste no Windows"); }

int fail_as_asked(quorvel::platform::Machine&, const std::vector<std::string>& args) {
  const std::string how = args.size() > 1 ? args[1] : "";
  if (how == "falha") write_through_null();
  if (how == "excecao") std::thread(throw_from_here).join();
  if (how == "diz" && args.size() > 2) quorvel::platform::tell_person(args[2]);
  if (how == "console") {
    if (GetConsoleWindow() != nullptr || GetConsoleCP() != 0) return 1;
    if ((GetErrorMode() & SEM_FAILCRITICALERRORS) == 0) return 2;
  }
  if (how == "eco") {
    for (std::size_t i = 2; i < args.size(); ++i) std::printf("%s\n", args[i].c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return quorvel::program_main(
      argc, argv,
      {.open_machine = [](const std::vector<std::string>&) -> std::unique_ptr<quorvel::platform::Machine> {
         return std::make_unique<quorvel::platform::win32::Win32Machine>();
       },
       .desktop = fail_as_asked,
       .elevated = quorvel::elevated_mode});
}
