/*
 * Entry point of the developer tool: it turns the command line into a call of one verb and the
 * verb's result into the exit code. main prepares the console and the arguments, and dispatch then
 * answers help, runs the elevated instance, or looks the first argument up in the command table.
 * The same table feeds the help text, so a verb is found and documented from a single entry.
 * Exceptions derived from std::exception that leave a verb are reported in one place as exit 2.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "dev_command.hpp"
#include "lib/crash_log.hpp"
#include "platform/own_process.hpp"
#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_instance.hpp"

namespace quorvel::dev {
namespace {

// Each entry holds the word matched against the first argument, the help text and the function to
// run. The table is the same on both systems: on Windows the verbs of the simulated PC still
// resolve here, and their functions answer that they exist only on Linux. A new verb needs an
// entry here to be reachable, and its lines should not carry the outer indent, which print_usage
// adds.
const DevCommand kCommands[] = {
    {"machine", "machine                 where the simulated PC lives and who uses it\n"
                "machine reset           forget its state; the next use starts it again from its machine file\n"
                "machine path WINPATH    the host file behind a Windows path\n"
                "machine relogon         the user signs out and in again: the logon carries its groups as they are now",
     run_machine},
    {"reg", "reg get KEY [NAME]            a value (as the program reads it), or a key's values and subkeys\n"
            "reg set KEY NAME TYPE DATA    TYPE: dword, qword, sz, expand_sz, multi_sz (DATA a JSON list), binary (hex)\n"
            "reg delete KEY [NAME]         a value, or the key with everything below it\n"
            "                              KEY: HKCU\\... or HKLM\\... (also HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE)",
     run_registry},
    {"input", "input                         the mouse and accessibility-key settings\n"
              "input set mouse T1 T2 ACCEL   as the user sets them in Windows (ACCEL 0: no acceleration)\n"
              "input set sticky_keys|filter_keys|toggle_keys FLAGS   a flag word (bit 4: its shortcut is on)",
     run_input},
    {"process", "process                       the simulated PC's processes: id, parent, user, memory, load,\n"
                "                              priority, and whether suspended, in efficiency mode or trimmed\n"
                "process start EXE [--path WINPATH] [--parent PID] [--pid PID] [--memory BYTES] [--cpu PERCENT]\n"
                "              [--user NAME] [--priority LEVEL]\n"
                "                              starts one (a game too: process start cs2.exe --memory \"3.2 GiB\"\n"
                "                              --cpu 240 --path 'D:\\SteamLibrary\\...\\cs2.exe'); prints its id\n"
                "process end PID [EXIT_CODE]   the process exits by itself",
     run_process},
    {"invoke", "invoke COMMAND [ARGS_JSON]     one command of the page through the real dispatcher; prints the\n"
               "                              answer's JSON (exit 0) or the rejection text on stderr (exit 1);\n"
               "                              a channel argument (\"__CHANNEL__:1\") has its messages on stderr,\n"
               "                              and a command that ends the application exits with its code",
     run_invoke},
    {"games", "games                         the game index the program builds on this PC: every game found\n"
              "                              (with the launch address it would open), which executable names\n"
              "                              tell each running game apart, and the executables of known games",
     run_games},
    {"serve", "serve [--port PORT]           the application with its embedded interface and real dispatcher on\n"
              "                              the PC (simulated on Linux), its window headless and the page's bridge over\n"
              "                              HTTP on 127.0.0.1; prints the page's address (with this run's token)",
     run_serve},
    {"config", "config get FORMAT KEY         the value of KEY in the configuration text on standard input\n"
               "                              (exit 1 when absent)\n"
               "config set FORMAT KEY VALUE   that text with KEY set to VALUE, as the game optimizer writes it\n"
               "                              FORMAT: Ini, QuotedPairs, ColonPairs, XmlValueAttribute,\n"
               "                              XmlNamedElement, AtIndexedLines, DottedKeys",
     run_config},
    {"fps", "fps                           PresentMon CSV on standard input: its frame statistics (JSON), or null\n"
            "fps capture SECONDS [--raw]   runs the simulated PC's presentmon.exe as a game session would, stops\n"
            "                              it after SECONDS and prints the statistics (--raw: the CSV it wrote)",
     run_fps},
    {"powercfg", "powercfg ARGS...              the PC's powercfg.exe, as the program runs it (/list, /qh ...)",
     run_powercfg_command},
    {"elevated", "elevated run OPS_JSON         a batch through the elevated runner, as the program sends it:\n"
                 "                              '[{\"op\":\"wifi_power\",\"ac\":0,\"dc\":0}]'\n"
                 "elevated prompts              every elevation request the PC has seen",
     run_elevated_command},
};

// Takes the stream as a parameter because help that was asked for belongs on standard output,
// while help shown after a mistake belongs on standard error.
void print_usage(std::FILE* out) {
  std::fputs("usage: quorvel-dev COMMAND ...\n\n", out);
  for (const DevCommand& c : kCommands) {
    // Every line of a command's usage indented alike, so its lines read as one block.
    std::string usage = "  ";
    // The indent goes in after each line break as well as at the start, so a usage text of three
    // lines gets it three times and its inner column alignment is kept.
    for (const char* p = c.usage; *p != '\0'; ++p) {
      usage += *p;
      if (*p == '\n') usage += "  ";
    }
    std::fprintf(out, "%s\n\n", usage.c_str());
  }
  std::fputs(dev_pc_usage(), out);
}

}  // namespace

// Shared by the verbs, which return its result directly: the 2 is the exit code for a badly formed
// command. Only command.usage is read, so a verb can pass a small record of its own whose run
// function is null.
int usage_error(const DevCommand& command) {
  std::fprintf(stderr, "usage: quorvel-dev %s\n", command.usage);
  return 2;
}

// `args` are the tool's arguments after its own name.
int dispatch(std::vector<std::string> args) {
  // The empty test must come first, since args[0] does not exist on an empty list. A bare call
  // counts as a mistake (standard error, exit 2) and a request for help as a success (standard
  // output, exit 0).
  if (args.empty() || args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
    print_usage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  // The elevated runner starts this same program as the elevated instance.
  if (args[0] == kElevatedSwitch) {
    // The hook is in place before the PC is opened; the crash log is given the machine only once
    // there is one to point at.
    install_crash_hook();
    auto machine = open_dev_pc(args);
    set_crash_log_machine(machine.get());
    // The list goes on whole, with the switch still as its first element, unlike a verb's
    // arguments, which lose their first word.
    const int code = elevated_instance_main(*machine, args);
    // The crash log keeps pointing at the PC until the process has ended.
    (void)machine.release();
    // The result of the elevated instance becomes the exit code of this process unchanged.
    return code;
  }
  // Names are compared exactly and in full, so neither abbreviations nor other letter case match.
  // The first match always leaves the function, by its result or through the catch, so one run
  // executes at most one verb.
  for (const DevCommand& c : kCommands) {
    if (args[0] != c.name) continue;
    DevContext context;
    try {
      // subspan drops the verb's name: for reg get HKCU\Test the function sees get as args[0]. The
      // span only views the strings held by this function's own vector, so it is valid during the
      // call but must not be kept beyond it.
      return c.run(context, Args(args).subspan(1));
    } catch (const std::exception& e) {
      // This is where bad input that makes a library call throw ends up, such as a --cpu value
      // that is not a number or a multi_sz list that is not JSON. The verb's name is put before
      // the library's message, which does not say where it came from.
      std::fprintf(stderr, "quorvel-dev %s: %s\n", c.name, e.what());
      return 2;
    }
  }
  // Reached only when no entry matched; the word is repeated back before the full usage, so a
  // typing mistake is visible above the list.
  std::fprintf(stderr, "quorvel-dev: unknown command '%s'\n\n", args[0].c_str());
  print_usage(stderr);
  return 2;
}

}  // namespace quorvel::dev

int main(int argc, char** argv) {
  // The answers and refusals are UTF-8 pt-BR text.
  quorvel::platform::show_utf8_on_console();
  // Its scans meet empty card readers as errors, not as the system's "no disk" box.
  quorvel::platform::fail_missing_media_quietly();
  // The list comes from the platform layer instead of being copied from argv here, so the verbs
  // get their text in whatever form that layer provides.
  std::vector<std::string> args = quorvel::platform::process_arguments(argc, argv);
  // The program's own name is dropped so that args[0] is the command in dispatch. The guard
  // matters because erasing begin() of an empty vector is undefined behaviour; an empty list
  // simply leads to the usage text.
  if (!args.empty()) args.erase(args.begin());
  return quorvel::dev::dispatch(std::move(args));
}
