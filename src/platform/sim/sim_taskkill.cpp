/*
 * Reads the command line into PID and image lists, resolves both against one snapshot of the
 * simulated processes, then ends the matches one by one while a Report gathers the text and the
 * outcome flags. Syntax errors, a malformed PID included, return before the first terminate, so a
 * rejected call ends nothing. After that point a failure is only noted and the remaining processes
 * still get their turn.
 */
#include "platform/sim/sim_taskkill.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "common/text.hpp"
#include "platform/sim/sim_language.hpp"
#include "platform/sim/sim_machine.hpp"

namespace quorvel::platform::sim {
namespace {

// The exit code a process ended by taskkill is left with.
constexpr std::uint32_t kKilledExitCode = 1;

// The whole text must be a decimal number: from_chars skips no spaces and takes no sign here,
// "12a" leaves `end` short of the text's end, and 4294967296 sets an out-of-range error.
std::optional<std::uint32_t> parse_pid(const std::string& text) {
  std::uint32_t pid = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return pid;
}

// Comparing the lengths first keeps arg[0] valid, since a match needs at least one character.
bool is_switch(const std::string& arg, std::string_view name) {
  return arg.size() == name.size() + 1 && (arg[0] == '/' || arg[0] == '-') &&
         equals_ignore_ascii_case(std::string_view(arg).substr(1), name);
}

struct Report {
  bool english;
  std::string out;
  std::string err;
  bool not_found = false;
  bool other_failure = false;

  void ended(std::uint32_t pid, std::uint32_t parent, bool tree) {
    const std::string p = std::to_string(pid);
    if (tree) {
      const std::string q = std::to_string(parent);
      out += english ? "SUCCESS: The process with PID " + p + " (child process of PID " + q + ") has been terminated.\r\n"
                     : "ÊXITO: o processo com PID " + p + " (processo filho de PID " + q + ") foi finalizado.\r\n";
    } else {
      out += english ? "SUCCESS: The process with PID " + p + " has been terminated.\r\n"
                     : "ÊXITO: o processo com PID " + p + " foi finalizado.\r\n";
    }
  }
  void missing(const std::string& what) {
    not_found = true;
    err += english ? "ERROR: The process \"" + what + "\" not found.\r\n"
                   : "ERRO: o processo \"" + what + "\" não foi encontrado.\r\n";
  }
  void refused(std::uint32_t pid, const OsError& why) {
    other_failure = true;
    const std::string p = std::to_string(pid);
    std::string reason(trim_end(why.message));
    err += english ? "ERROR: The process with PID " + p + " could not be terminated.\r\nReason: " + reason + "\r\n"
                   : "ERRO: não foi possível finalizar o processo com PID " + p + ".\r\nMotivo: " + reason + "\r\n";
  }
  // Builds a new result, so lines already gathered in `out` and `err` are dropped and the syntax
  // error stands alone.
  ToolOutput bad_syntax(const std::string& arg) {
    return ToolOutput{1, "",
                      english ? "ERROR: Invalid argument/option - '" + arg + "'.\r\nType \"TASKKILL /?\" for usage.\r\n"
                              : "ERRO: argumento/opção inválido - '" + arg + "'.\r\nDigite \"TASKKILL /?\" para obter detalhes sobre o uso.\r\n"};
  }
};

// The process and, for /T, its descendants (children first): those whose parent is in the
// tree and that started after it, as Windows tells a child from a reused parent id.
std::vector<SimProcessView> tree_of(const std::vector<SimProcessView>& all, const SimProcessView& root, bool tree) {
  std::vector<SimProcessView> out;
  if (tree) {
    for (const SimProcessView& v : all) {
      // Requiring a strictly later start also ends the recursion, even if reused ids make the
      // parent links a circle. For 10, its child 20 and grandchild 30 the result is 30, 20, 10.
      if (v.process.parent == root.process.pid && v.process.pid != root.process.pid &&
          v.process.started_s > root.process.started_s) {
        const auto sub = tree_of(all, v, true);
        out.insert(out.end(), sub.begin(), sub.end());
      }
    }
  }
  out.push_back(root);
  return out;
}

}  // namespace

ToolOutput run_taskkill_emulator(const ProgramCall& call) {
  SimMachine& machine = call.machine;
  Report report{speaks_english(machine.machine()), "", ""};
  std::vector<std::string> pids;
  std::vector<std::string> images;
  bool tree = false;
  const auto& args = call.command.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (is_switch(args[i], "F")) continue;
    if (is_switch(args[i], "T")) {
      tree = true;
    } else if ((is_switch(args[i], "PID") || is_switch(args[i], "IM")) && i + 1 < args.size()) {
      // The next argument is taken as the value whatever it looks like: in "/PID /T" the "/T"
      // becomes a PID text that parse_pid later refuses. A /PID or /IM in last place has no value
      // and falls through to the syntax error.
      auto& list = is_switch(args[i], "PID") ? pids : images;
      list.push_back(args[i + 1]);
      ++i;
    } else {
      return report.bad_syntax(args[i]);
    }
  }
  if (pids.empty() && images.empty()) return report.bad_syntax(args.empty() ? std::string() : args.back());

  // `roots` points into this vector, so it must stay unchanged until the last loop is done.
  const std::vector<SimProcessView> all = machine.sim_processes().view();
  std::vector<const SimProcessView*> roots;
  for (const std::string& text : pids) {
    const auto pid = parse_pid(text);
    if (!pid) return report.bad_syntax(text);
    const auto it = std::find_if(all.begin(), all.end(), [&](const SimProcessView& v) { return v.process.pid == *pid; });
    if (it == all.end()) {
      report.missing(text);
    } else {
      roots.push_back(&*it);
    }
  }
  for (const std::string& image : images) {
    bool any = false;
    for (const SimProcessView& v : all) {
      // Only a lone "*" is special; "note*" is compared as a literal file name.
      if (image == "*" ? !equals_ignore_ascii_case(v.process.user, machine.env().var("USERNAME").value_or(""))
                       : !equals_ignore_ascii_case(v.process.exe, image)) {
        continue;
      }
      roots.push_back(&v);
      any = true;
    }
    if (!any) report.missing(image);
  }

  for (const SimProcessView* root : roots) {
    for (const SimProcessView& v : tree_of(all, *root, tree)) {
      const bool child = v.process.pid != root->process.pid;
      auto handle = machine.processes().open(v.process.pid, proc::PROCESS_TERMINATE);
      if (!handle) {
        // Windows gives this code when no process has the PID, as when it ended after the snapshot
        // was taken, so it counts as not found rather than refused.
        if (handle.error().code == win::ERROR_INVALID_PARAMETER) {
          report.missing(std::to_string(v.process.pid));
        } else {
          report.refused(v.process.pid, handle.error());
        }
        continue;
      }
      if (auto ended = (*handle)->terminate(kKilledExitCode); !ended) {
        report.refused(v.process.pid, ended.error());
        continue;
      }
      report.ended(v.process.pid, v.process.parent, child);
    }
  }
  // A refusal outranks a missing process: one of each gives 1, not 128.
  const std::uint32_t code = report.other_failure ? 1 : report.not_found ? 128 : 0;
  return ToolOutput{code, std::move(report.out), std::move(report.err)};
}

}  // namespace quorvel::platform::sim
