// whoami's output and the frame-capture access built on it, on the default PC (not an
// administrator) with the capture tool present: any output gives a SID that begins with "S-1-"
// and holds no separator and no quote at its end, or none; the access state is
// "ready" exactly when the logon's groups name Performance Log Users; and PowerShell, which
// gets the SID between quotes in its script, is asked only with a SID the elevated batch would
// take.

#include <string>

#include "fuzz_input.hpp"
#include "scripted_pc.hpp"
#include "session/fps_access.hpp"
#include "tweaks/elevated_executor.hpp"

namespace {

constexpr std::string_view kTool = "C:\\Ferramentas\\PresentMon\\PresentMon.exe";

quorvel::fuzz::ScriptedPc& pc() {
  static quorvel::fuzz::ScriptedPc& machine = [] () -> quorvel::fuzz::ScriptedPc& {
    static quorvel::fuzz::ScriptedPc made;
    (void)made.files().create_dir_all("C:\\Ferramentas\\PresentMon");
    (void)made.files().write(kTool, "MZ", quorvel::platform::WriteMode::create_or_truncate);
    made.sim().set_admin(false);
    return made;
  }();
  return machine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::string groups(in.text());
  const std::string member(in.text());
  const std::string user(in.rest());
  pc().script({
      {"whoami.exe", fuzz::option("/groups"), {fuzz::printed(groups)}},
      {"whoami.exe", fuzz::option("/user"), {fuzz::printed(user)}},
      {"powershell.exe", {}, {fuzz::printed(member)}},
  });

  const auto sid = current_user_sid(pc());
  if (sid) {
    require(sid->starts_with("S-1-"), "a SID begins with S-1-");
    require(sid->find(',') == std::string::npos, "a SID is one field");
    require(!sid->ends_with('"'), "a SID's quotes are removed");
  }

  const FpsAccess access = fps_access_state(pc(), std::string(kTool));
  const bool in_group = run_whoami(pc(), {"/groups", "/fo", "csv", "/nh"}).find(kPerformanceLogUsersSid) != std::string::npos;
  require((access == FpsAccess::ready) == in_group, "ready exactly when the logon carries the group");
  const auto runs = pc().answered();
  for (const platform::Command& script : runs[2].answered) {
    require(sid && user_sid_allowed(*sid), "PowerShell is asked only with a SID the batch would take");
    require(script.args.back().find("-contains '" + *sid + "' }") != std::string::npos, "the script holds that SID");
  }
  return 0;
}
