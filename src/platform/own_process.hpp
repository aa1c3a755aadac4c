#pragma once

// The running program's arguments and console, as the host gives them. Like fault_trap.hpp this
// is about the process itself, not the PC, and is ready before any Machine exists.

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::platform {

// This process's arguments as UTF-8 text, argument 0 (the program) included, split the way the
// host splits a command line. On Windows they come from the command line's UTF-16 text
// (GetCommandLineW, CommandLineToArgvW): `argv` there holds the ANSI code page's rendering,
// which loses every character that page lacks; on POSIX `argv` is taken as it is.
[[nodiscard]] std::vector<std::string> process_arguments(int argc, char** argv);

// Has the console show the UTF-8 text the program writes to standard output and standard error
// (SetConsoleOutputCP(CP_UTF8) on Windows, whose consoles show a legacy code page by default;
// nothing on POSIX). A process without a console is left as it is. The console is shared with
// the shell that started the program, so its earlier code page is put back when the program
// exits (through exit, or a Ctrl+C or a closed window that ends it).
void show_utf8_on_console();

// Has the system answer a file call on a drive without its medium (an empty card reader met by a
// scan) with an error, instead of stopping the program on its "no disk" box
// (SetErrorMode(SEM_FAILCRITICALERRORS) on Windows; nothing on POSIX). Done once at start.
void fail_missing_media_quietly();

// Tells the person who started the program one text (a line, without its line break), where the
// person sees it: on standard error when the program was given one (a console, a pipe, a file);
// on Windows, for a program given none (a GUI-subsystem program started from a shortcut or
// another program), on the console of the process that started it when that has one
// (AttachConsole(ATTACH_PARENT_PROCESS)), else in a message box titled "Quorvel" that waits for
// the person. A console gets the text as UTF-16, whatever its code page.
void tell_person(std::string_view text);

}  // namespace quorvel::platform
