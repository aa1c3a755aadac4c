#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "app/register_commands.hpp"
#include "lib/commands.hpp"
#include "lib/crash_log.hpp"
#include "app/shell_commands.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_machine.hpp"

namespace quorvel {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using nlohmann::json;
using shell::Answer;

constexpr const char* kLogFolder = "C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop";
constexpr const char* kLog = "C:\\Users\\Jogador\\AppData\\Local\\com.quorvel.desktop\\quorvel-crash.log";

// Stand-in bodies for commands whose real bodies other areas build: they show the frame's
// handling of a typed argument and of a body that fails unexpectedly.
bool echo_refresh(const CommandContext&, bool refresh) { return refresh; }
Json throwing_body(const CommandContext&) { throw std::runtime_error("boom"); }

// The application as start-up leaves it for the commands: a headless shell, the dispatcher
// with the program's command table, and the AppState registered.
struct App {
  testing::TestMachine pc;
  std::shared_ptr<shell::headless::HeadlessBackend> backend;
  // The invoke handler keeps a plain pointer to this object. Members are destroyed in reverse
  // order, so app, declared last, goes before the dispatcher it calls into; keep that order.
  std::shared_ptr<CommandDispatcher> dispatcher;
  std::optional<shell::App> app;

  // `bare`: a table without the program's bodies, every command answering that it is not
  // available yet.
  explicit App(const json& machine = json::object(), bool bare = false) : pc(testing::make_test_machine(machine)) {
    install_crash_hook();  // as the process entry does first
    CommandTable table;
    if (!bare) register_all_commands(table);
    table.set_frame<&echo_refresh>("get_scan");
    table.set_frame<&throwing_body>("get_metrics");
    dispatcher = std::make_shared<CommandDispatcher>(std::move(table));
    backend = std::make_shared<shell::headless::HeadlessBackend>(pc->env());
    auto built = shell::Builder()
                     .setup([this](const shell::AppHandle& handle) -> Status {
                       if (auto state = open_app_state(*pc, handle); !state) return tl::unexpected(state.error());
                       return {};
                     })
                     .invoke_handler([d = dispatcher.get()](const shell::InvokeCall& call) { return d->invoke_handler(call); })
                     .build(backend, bare_app_context());
    EXPECT_TRUE(built);
    app.emplace(std::move(*built));
    set_crash_log_machine(pc.machine.get());
  }
  // The crash log was given a plain pointer to this machine. A destructor's body runs before the
  // members go, so the pointer is withdrawn while pc still exists.
  ~App() { set_crash_log_machine(nullptr); }

  // Goes through text to turn the test's json into the program's Json. A json object holds each
  // key once, so the duplicate-key cases call the backend directly with parse_strict.
  Answer call(const std::string& command, const json& args = json::object()) {
    return backend->call(command, Json::parse(args.dump()));
  }
};

Answer resolved(const json& value) { return Answer{true, Json::parse(value.dump())}; }
Answer rejected(const std::string& text) { return Answer{false, text}; }

TEST(Dispatcher, AnswersEveryCallThroughTheFrame) {
  App a;
  const Json default_settings = to_json(Settings{});
  struct Row {
    const char* name;
    std::string command;
    json args;
    Answer expected;
  };
  // Command names match exactly and are repeated in the refusal as they came, so a leading blank
  // gives two blanks in a row. An error inside a record is reported under the argument's name:
  // freezeList has the wrong type, but the text names settings.
  const Row rows[] = {
      {"a known command", "get_settings", json::object(), Answer{true, default_settings}},
      {"a name in another case", "Get_settings", json::object(), rejected("Command Get_settings not found")},
      {"a leading blank", " get_settings", json::object(), rejected("Command  get_settings not found")},
      {"a missing last letter", "get_setting", json::object(), rejected("Command get_setting not found")},
      {"a missing key", "apply_tweak", json::object(),
       rejected("invalid args `id` for command `apply_tweak`: command apply_tweak missing required key id")},
      {"\"true\" for a boolean", "get_scan", {{"refresh", "true"}},
       rejected("invalid args `refresh` for command `get_scan`: invalid type: string \"true\", expected a boolean")},
      {"a wrong type inside a record", "update_settings", {{"settings", {{"freezeList", "OneDrive.exe"}}}},
       rejected("invalid args `settings` for command `update_settings`: invalid type: string \"OneDrive.exe\", "
                "expected a sequence")},
      {"a typed argument", "get_scan", {{"refresh", true}}, resolved(true)},
      {"extra keys are ignored", "open_data_dir", {{"unrelated", 1}, {"target", "x"}}, resolved(nullptr)},
      {"an allowed address", "open_external", {{"target", "ms-settings:windowsupdate"}}, resolved(nullptr)},
      {"an address in upper case", "open_external", {{"target", "MS-SETTINGS:windowsupdate"}},
       rejected("Endereço não permitido.")},
      {"the unencrypted scheme", "open_external", {{"target", "http://www.nvidia.com/Download/index.aspx"}},
       rejected("Endereço não permitido.")},
      {"an empty address", "open_external", {{"target", ""}}, rejected("Endereço não permitido.")},
      {"a body's own error", "run_fix", {{"id", "MPO"}}, rejected("Correção desconhecida.")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(a.call(row.command, row.args), row.expected);
  }
  // Exactly two calls opened something. The first is open_data_dir, which ignored the stray target
  // "x"; the three refused addresses left no trace.
  EXPECT_THAT(a.pc->sim_shell().opened(),
              ::testing::ElementsAre("C:\\Users\\Jogador\\AppData\\Roaming\\com.quorvel.desktop", "ms-settings:windowsupdate"));

  // The page's requests are read by the strict reader, which keeps a key given twice.
  for (const char* text : {R"({"pids":[4],"level":"high","level":"realtime"})",
                           R"({"pids":[4],"level":"realtime","level":"realtime"})"}) {
    SCOPED_TRACE(text);
    // Rejected for the repeated key, not for a conflict: the second text gives the same level
    // twice and fails alike.
    EXPECT_EQ(a.backend->call("set_process_priority", *parse_strict(text)),
              rejected("invalid args `level` for command `set_process_priority`: duplicate field `level`"));
  }
  EXPECT_EQ(a.backend->call("kill_processes", *parse_strict(R"({"pids":[4],"pids":[4]})")),
            rejected("invalid args `pids` for command `kill_processes`: duplicate field `pids`"));

  App bare(json::object(), /*bare=*/true);
  // A program with its bodies accepts the id mpo; here the command is refused for want of a body,
  // whatever the id.
  EXPECT_EQ(bare.call("run_fix", {{"id", "mpo"}}), rejected("O comando run_fix ainda não está disponível."));
}

// The allow-list's prefixes are followed by the rest of an address that a URL handler reads
// through its own command template: only a whole, well-formed URL gets that far.
TEST(Dispatcher, OpenExternalOpensOnlyAWellFormedAddressWithinTheList) {
  App a;
  struct Row {
    const char* name;
    std::string target;
  };
  const Row allowed[] = {
      {"a settings page", "ms-settings:windowsupdate"},
      {"a security page", "windowsdefender://coreisolation"},
      {"a vendor's page with a query and a fragment", "https://www.nvidia.com/pt-br/drivers/?lang=pt-br&q=p%C3%A1gina#topo"},
      {"the settings home", "ms-settings:"},
  };
  // Escapes are judged by what they stand for: %C3%A1 passes above, while %22, %20, %0d and %00
  // are refused. The NUL row gives its length, 12 for "ms-settings:" plus 3, because the literal
  // would otherwise end at the NUL. In the last row the host goes on after ".com", so comparing
  // just the beginning of the host would let it through.
  const Row refused[] = {
      {"a blank", "ms-settings:windowsupdate calc.exe"},
      {"a tab", "ms-settings:windowsupdate\tx"},
      {"a double quote", "ms-settings:windowsupdate\" --x"},
      {"a single quote", "https://www.amd.com/pt'x"},
      {"a line feed", "https://www.nvidia.com/\n/evil"},
      {"a carriage return", "windowsdefender://threat\r"},
      {"a NUL inside", std::string("ms-settings:a\0b", 15)},
      {"a DEL", "ms-settings:a\x7f"},
      {"a backslash", "https://www.nvidia.com/\\\\evil\\share"},
      {"a percent without two digits", "https://www.amd.com/a%2"},
      {"a percent before a letter", "https://www.amd.com/a%zz"},
      {"an escaped quote", "https://www.amd.com/a%22b"},
      {"an escaped blank", "ms-settings:a%20--b"},
      {"an escaped control character", "ms-settings:a%0d%0A"},
      {"an escaped NUL", "windowsdefender://a%00"},
      {"a second fragment mark", "https://www.intel.com.br/a#b#c"},
      {"a bracket in the path", "https://www.intel.com.br/[::1]"},
      {"an angle bracket", "https://www.intel.com.br/<script>"},
      {"a caret", "ms-settings:a^b"},
      {"a pipe", "ms-settings:a|calc"},
      {"a backtick", "ms-settings:a`b"},
      {"a brace", "ms-settings:a{b}"},
      {"a byte beyond ASCII", "https://www.nvidia.com/p\xc3\xa1gina"},
      {"a prefix only in upper case", "HTTPS://www.nvidia.com/"},
      {"a host that merely begins with the vendor's", "https://www.nvidia.com.evil/"},
  };
  for (const Row& row : allowed) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(a.call("open_external", {{"target", row.target}}), resolved(nullptr));
  }
  for (const Row& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(external_target_allowed(row.target));
    EXPECT_EQ(a.call("open_external", {{"target", row.target}}), rejected("Endereço não permitido."));
  }
  std::vector<std::string> expected;
  for (const Row& row : allowed) expected.push_back(row.target);
  // The shell got the allowed targets unchanged and in order, and nothing from the refused rows,
  // which ran before this check.
  EXPECT_EQ(a.pc->sim_shell().opened(), expected);
}

TEST(Dispatcher, ABodyThatFailsIsLoggedAnsweredAndTheNextCallIsServed) {
  App a;
  const Answer first = a.call("get_metrics");
  ASSERT_FALSE(first.resolved);
  EXPECT_THAT(first.value.get<std::string>(), MatchesRegex("Falha interna: tarefa [0-9]+ falhou com a mensagem \"boom\""));
  // The log entry names the exception's type, while the answer gives just its message. A missing
  // log reads as empty text and fails the match.
  EXPECT_THAT(a.pc->files().read(kLog).value_or(""), HasSubstr("std::runtime_error: boom\n"));

  EXPECT_TRUE(a.call("get_settings").resolved);
  const Answer again = a.call("get_metrics");
  EXPECT_NE(again.value, first.value);  // a new task number
  EXPECT_THAT(again.value.get<std::string>(), MatchesRegex("Falha interna: tarefa [0-9]+ falhou com a mensagem \"boom\""));
}

TEST(Dispatcher, SettingsRoundTripThroughTheCommands) {
  App a;
  // Fields left out come back with their defaults, while an empty freezeList counts as given and
  // stays empty.
  const Answer stored = a.call("update_settings", {{"settings", {{"closeToTray", false}, {"freezeList", json::array()}}}});
  Settings expected;
  expected.closeToTray = false;
  expected.freezeList = {};
  EXPECT_EQ(stored, Answer(true, to_json(expected)));
  EXPECT_EQ(a.call("get_settings"), Answer(true, to_json(expected)));
}

// `count` times "ç" (two bytes each).
std::string bytes_of_c(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "ç";
  return out;
}

TEST(Dispatcher, ReadCrashLogAnswersTheLastCharacters) {
  const std::string head(4000, 'a');
  // The tail is 6,000 characters in 12,000 bytes, so a limit counted in bytes would return half of
  // it.
  std::string tail;
  for (int i = 0; i < 3000; ++i) tail += "ç";
  for (int i = 0; i < 3000; ++i) tail += "ã";
  struct Row {
    const char* name;
    json machine;
    std::optional<std::string> log;
    std::string expected;
  };
  // The byte limit works first, the character limit second. In the far-back row the 24,000 bytes
  // are 12,000 of the letter b and the 12,000 of tail, so the bad bytes are not read. In the next
  // row 24,000 bytes of "ç" and one of "!" put the start on the second byte of a "ç". That half
  // character is dropped, 11,999 "ç" and the "!" remain, and the cut to 6,000 leaves 5,999 "ç" and
  // the "!".
  const Row rows[] = {
      {"10,000 characters give the last 6,000, cut on characters", json::object(), head + tail, tail},
      {"a short log is answered whole", json::object(), "[1] v0.9.1 falha\n\n", "[1] v0.9.1 falha\n\n"},
      {"no log", json::object(), std::nullopt, ""},
      {"not UTF-8", json::object(), std::string("ok\xFF"), ""},
      // Only the last 24,000 bytes are read: a bad entry further back no longer hides the log.
      {"bytes that are not UTF-8 far back", json::object(), "[1] v0.9.1 \xFF\xFE\n\n" + std::string(30000, 'b') + tail, tail},
      {"a tail that begins inside a character", json::object(), head + bytes_of_c(12000) + "!",
       bytes_of_c(5999) + "!"},
      {"LOCALAPPDATA not set", json{{"env", {{"LOCALAPPDATA", nullptr}}}}, std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new App for each row, since the machine differs and create_new needs a path where no log
    // exists yet.
    App a(row.machine);
    if (row.log) {
      ASSERT_TRUE(a.pc->files().create_dir_all(kLogFolder));
      ASSERT_TRUE(a.pc->files().write(kLog, *row.log, platform::WriteMode::create_new));
    }
    EXPECT_EQ(a.call("read_crash_log"), Answer(true, row.expected));
  }
}

TEST(Dispatcher, ExitAppAnswersNullAndTheExitPassesThroughTheRunEvents) {
  App a;
  // The request goes out before run starts, yet ready still comes first among the events.
  auto answer = a.backend->invoke("exit_app");
  std::vector<shell::RunEventKind> seen;
  const int code = a.app->run([&](const shell::AppHandle&, const shell::RunEvent& event) { seen.push_back(event.kind); });
  EXPECT_EQ(code, 0);
  // A wait of zero seconds: the answer has to be there by the time run returns.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(answer.get(), resolved(nullptr));
  EXPECT_THAT(seen, ::testing::ElementsAre(shell::RunEventKind::ready, shell::RunEventKind::exit_requested,
                                           shell::RunEventKind::exit));
}

TEST(CommandTable, HoldsTheFortyFiveCommandsAndChecksEachBody) {
  const auto& decls = command_decls();
  ASSERT_EQ(decls.size(), 45U);
  std::set<std::string_view> names;
  for (const CommandDecl& decl : decls) names.insert(decl.name);
  // The set folds equal names, so 45 here means that no command is declared twice.
  EXPECT_EQ(names.size(), 45U);
  CommandTable table;
  // A body that does not fit its declaration is refused while the table is built, before a call
  // can reach it. App sets the same body for get_scan, whose refresh argument fits it.
  EXPECT_THROW(table.set_frame<&echo_refresh>("get_settings"), std::logic_error);  // takes one argument, has none
  EXPECT_THROW(table.set_frame<&echo_refresh>("no_such_command"), std::logic_error);
}

}  // namespace
}  // namespace quorvel
