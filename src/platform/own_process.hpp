#pragma once

// The running program's arguments and console, as the host gives them. Like fault_trap.hpp this
// is about the process itself, not the PC, and is ready before any Machine exists.

#include <string>
#include <vector>

namespace quorvel::platform {

// This process's arguments as UTF-8 text, argument 0 (the program) included, split the way the
// host splits a command line. On Windows they come from the command line's UTF-16 text
// (GetCommandLineW, CommandLineToArgvW): `argv` there holds the ANSI code page's rendering,
// which loses every character that page lacks; on POSIX `argv` is taken as it is.
[[nodiscard]] std::vector<std::string> process_arguments(int argc, char** argv);

// Has the console show the UTF-8 text the program writes to standard output and standard error
// (SetConsoleOutputCP(CP_UTF8) on Windows, whose consoles show a legacy code page by default;
// nothing on POSIX). A process without a console is left as it is.
void show_utf8_on_console();

}  // namespace quorvel::platform
