/*
 * Runs install_update and the page's update check end to end: a test server offers a manifest and
 * an installer, the application with its own command table fetches and verifies them, and a
 * simulated PC records the installer start. App ties these together, and its install() pumps the
 * UI tasks until the answer comes. The tests then compare the answer with its side effects:
 * progress messages on the channel, the exit request and the started installers. Rows of a table
 * share their servers, but each row that installs or checks builds a fresh App, so no recorded
 * effect carries over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "app/app_run.hpp"
#include "app/app_state.hpp"
#include "app/game_session.hpp"
#include "app/gameopt_commands.hpp"
#include "app/register_commands.hpp"
#include "app/update_install.hpp"
#include "hardware/metrics.hpp"
#include "lib/commands.hpp"
#include "shell/headless/headless.hpp"
#include "support/test_pc.hpp"
#include "support/test_releases.hpp"

namespace quorvel {
namespace {

using nlohmann::json;
using shell::Answer;
using testing::TestReleaseServer;

// The answer once the installer was started and the process asked to end.
const Answer kInstalling{true, true};
// The form in which a page passes a channel: a fixed prefix and the id, 7 here, which progress()
// expects on each message.
const Json kProgress = "__CHANNEL__:7";

// Changes a published release's manifest.
void rewrite_manifest(const std::filesystem::path& path, const std::function<void(json&)>& change) {
  std::ifstream in(path);
  json manifest = json::parse(in);
  in.close();
  change(manifest);
  std::ofstream(path, std::ios::trunc) << manifest.dump(2);
}

// The application as start-up leaves it, its updater configured with these manifest
// addresses and key.
struct App {
  // The order matters: members are destroyed in reverse, so app goes first, before the dispatcher
  // whose raw pointer the invoke handler captures, and the simulated PC that the others were
  // opened on goes last.
  testing::TestPc pc;
  std::shared_ptr<shell::headless::HeadlessBackend> backend;
  std::shared_ptr<CommandDispatcher> dispatcher;
  std::shared_ptr<AppState> state;
  std::optional<shell::App> app;

  explicit App(const std::vector<std::string>& endpoints, const release::UpdateKey& key = testing::update_key(),
               const json& machine = json::object())
      : pc(machine) {
    CommandTable table;
    register_all_commands(table);
    dispatcher = std::make_shared<CommandDispatcher>(std::move(table));
    backend = std::make_shared<shell::headless::HeadlessBackend>(pc->env());
    shell::AppContext context = bare_app_context();
    context.updater = testing::updater_settings(endpoints, key);
    auto built = shell::Builder()
                     .setup([this](const shell::AppHandle& handle) -> Status {
                       auto opened = open_app_state(*pc, handle, open_metrics_sampler(*pc));
                       if (!opened) return tl::unexpected(opened.error());
                       state = *opened;
                       return {};
                     })
                     .invoke_handler([d = dispatcher.get()](const shell::InvokeCall& call) { return d->invoke_handler(call); })
                     .build(backend, context);
    EXPECT_TRUE(built) << built.error().text;
    app.emplace(std::move(*built));
  }

  // The call's answer, also one that comes after the exit request: the UI thread's tasks keep
  // running here after the loop would have ended.
  Answer install(const Json& args = Json::object({{"progress", kProgress}})) {
    auto answer = backend->invoke("install_update", args);
    // Measured on the real steady clock and not on the simulated PC's, so the guard also works
    // while the simulated clock stands still.
    const auto hang_guard = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      backend->pump();
      if (std::chrono::steady_clock::now() > hang_guard) return Answer{false, "no answer in two minutes"};
    }
    // A promise destroyed without a value makes get() throw future_error; turning that into an
    // Answer lets the test fail with a readable comparison instead of an exception.
    try {
      return answer.get();
    } catch (const std::future_error&) {
      return Answer{false, "the call was dropped unanswered"};
    }
  }

  std::vector<double> progress() const {
    std::vector<double> out;
    for (const auto& [channel, message] : backend->channel_messages()) {
      EXPECT_EQ(channel, 7u);
      out.push_back(message.get<double>());
    }
    return out;
  }
  std::vector<platform::sim::StartedInstaller> started() const { return pc->sim_shell().installers_started(); }
};

// A piece answers the share received so far, capped at 1.0: with 1000 announced, four pieces of
// 300 give 0.3, 0.6, 0.9 and then 1.0 instead of 1.2. Without an announced size, or with 0, there
// is nothing to divide by and each piece gives -1.0.
TEST(DownloadProgress, OneNumberPerPiece) {
  struct Row {
    const char* name;
    std::vector<std::size_t> chunks;
    std::optional<std::uint64_t> announced;
    std::vector<double> expected;
  };
  const Row rows[] = {
      {"ten equal pieces", std::vector<std::size_t>(10, 100), 1000,
       {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
      {"an announced size too small", {300, 300, 300, 300}, 1000, {0.3, 0.6, 0.9, 1.0}},
      {"no announced size", {5, 5, 5}, std::nullopt, {-1.0, -1.0, -1.0}},
      {"an announced size of 0", {5, 5}, 0, {-1.0, -1.0}},
      {"short of the announced size", {1, 1}, 4, {0.25, 0.5}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    DownloadProgress progress;
    std::vector<double> got;
    for (const std::size_t chunk : row.chunks) got.push_back(progress.add(chunk, row.announced));
    ASSERT_EQ(got.size(), row.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], row.expected[i]) << "piece " << i;
  }
}

TEST(InstallUpdate, DownloadsVerifiesAndHandsOverToTheInstaller) {
  // The installer below has 100002 bytes, so at 4096 a chunk it takes 25 chunks, enough for the
  // order of the progress values to mean something.
  TestReleaseServer releases({.port = 0, .announce_size = true, .chunk_size = 4096});
  const std::string installer = "MZ" + std::string(100000, '\x5a');
  releases.publish("0.9.2", testing::update_key(), installer);
  App a({releases.manifest_url()});

  // The process is asked to end with the installer's start; the call is answered all the same.
  const Answer answer = a.install();
  EXPECT_EQ(answer, kInstalling) << dump_compact(answer.value);
  EXPECT_EQ(a.backend->exit_requested(), 0);

  const auto progress = a.progress();
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_GT(progress.front(), 0.0);
  EXPECT_EQ(progress.back(), 1.0);
  EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1) << "1.0 only with the last piece";

  const auto started = a.started();
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].parameters, "/passive");
  EXPECT_EQ(*a.pc->files().read(started[0].program), installer);
}

TEST(InstallUpdate, EveryCaseAndItsAnswer) {
  TestReleaseServer good;
  good.publish("0.9.2");
  TestReleaseServer unsized({.port = 0, .announce_size = false, .chunk_size = 16});
  unsized.publish("0.9.2");
  TestReleaseServer older;
  older.publish("0.9.0");
  TestReleaseServer same;
  // The running version is 0.9.1, so this is the boundary: an equal version is not an update.
  same.publish("0.9.1");
  TestReleaseServer tampered;
  const auto t = tampered.publish("0.9.2");
  {
    // The same size, one byte other than the one signed.
    std::fstream changed(t.installer, std::ios::in | std::ios::out | std::ios::binary);
    // Opening with in beside out kept the file's contents; the put now overwrites the last byte,
    // so the length still fits the manifest and only the signature check can notice.
    changed.seekp(-1, std::ios::end);
    changed.put('!');
  }
  TestReleaseServer other_key;
  other_key.publish("0.9.2", testing::other_update_key());
  TestReleaseServer missing;
  std::filesystem::remove(missing.publish("0.9.2").installer);
  // An old release's signed installer, its manifest rewritten to offer it as new.
  TestReleaseServer rollback;
  // The signature still belongs to 0.9.0 and the bytes are untouched. The install has to compare
  // the signed version with the 9.9.9 on offer, or a validly signed old installer would pass.
  rewrite_manifest(rollback.publish("0.9.0").manifest, [](json& m) { m["version"] = "9.9.9"; });
  TestReleaseServer oversized;
  rewrite_manifest(oversized.publish("0.9.2").manifest,
                   [](json& m) { m["platforms"]["windows-x86_64"]["size"] = 10; });
  const std::string dead = testing::dead_endpoint();

  // The value some asks for a last message of 1.0, so the rows refused for their signature must
  // fail after the whole download, not during it. The value none also serves the closed page,
  // where the install succeeds and nobody hears the progress.
  enum class Progress { none, some, unknown_size };
  struct Row {
    const char* name;
    std::vector<std::string> endpoints;
    Answer answer;
    Progress progress;
    bool installer_started;
    json machine = json::object();
    bool page_gone = false;
  };
  // Three kinds of answer: true when the installer was started, false when nothing newer is
  // offered, and a failure with text otherwise. The text's opening tells the stage: a failed check
  // speaks of consulting the updates, while a failed download, signature or start speaks of
  // installing.
  const Row rows[] = {
      {"a newer release", {good.manifest_url()}, kInstalling, Progress::some, true},
      {"a dead primary, a live mirror", {dead, good.manifest_url()}, kInstalling, Progress::some, true},
      {"no announced size", {unsized.manifest_url()}, kInstalling, Progress::unknown_size, true},
      {"the page went away", {good.manifest_url()}, kInstalling, Progress::none, true, json::object(), true},
      {"an older release", {older.manifest_url()}, Answer{true, false}, Progress::none, false},
      {"the running release", {same.manifest_url()}, Answer{true, false}, Progress::none, false},
      {"both endpoints dead", {dead, dead},
       Answer{false, "Não foi possível consultar as atualizações: Não foi possível conectar ao servidor. (7)"},
       Progress::none, false},
      {"a signature over other bytes", {tampered.manifest_url()},
       Answer{false, "Não foi possível instalar a atualização: A assinatura não confere com a atualização baixada."},
       Progress::some, false},
      {"signed with another key", {other_key.manifest_url()},
       Answer{false, "Não foi possível instalar a atualização: A atualização foi assinada com outra chave."},
       Progress::some, false},
      {"an old signed release offered as new", {rollback.manifest_url()},
       Answer{false, "Não foi possível instalar a atualização: A assinatura não é da versão oferecida (9.9.9)."},
       Progress::some, false},
      {"an installer larger than the manifest says", {oversized.manifest_url()},
       Answer{false, "Não foi possível instalar a atualização: A resposta do servidor é grande demais. (63)"},
       Progress::none, false},
      {"an installer the server lost", {missing.manifest_url()},
       Answer{false, "Não foi possível instalar a atualização: O servidor respondeu 404."}, Progress::none, false},
      {"an installer that cannot start", {good.manifest_url()},
       Answer{false, "Não foi possível instalar a atualização: O instalador não pôde ser iniciado: Acesso negado. (5)"},
       Progress::some, false, json::parse(R"({"shell": {"fail": {"start_installer": 5}}})")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    App a(row.endpoints, testing::update_key(), row.machine);
    // Closed before the call, so no message can arrive; the install must go on without a listener.
    if (row.page_gone) a.backend->close_channels();
    const Answer answer = a.install();
    EXPECT_EQ(answer, row.answer) << dump_compact(answer.value);
    // An exit is requested, with code 0, only together with a started installer; in the other rows
    // the application must be left running.
    EXPECT_EQ(a.backend->exit_requested(), row.installer_started ? std::optional<int>(0) : std::nullopt);
    EXPECT_EQ(a.started().size(), row.installer_started ? 1u : 0u);
    const auto progress = a.progress();
    switch (row.progress) {
      case Progress::none: EXPECT_TRUE(progress.empty()); break;
      case Progress::some:
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.back(), 1.0);
        break;
      case Progress::unknown_size:
        // More than one message is required first, since Each also accepts an empty list.
        EXPECT_GT(progress.size(), 1u);
        EXPECT_THAT(progress, ::testing::Each(-1.0));
        break;
    }
  }
}

TEST(InstallUpdate, ARunningGameSessionIsEndedBeforeTheInstallerStarts) {
  TestReleaseServer releases;
  releases.publish("0.9.2");
  struct Row {
    const char* name;
    json fail;
    Answer answer;
    std::size_t started;
  };
  const Row rows[] = {
      {"the installer starts", json::object(), kInstalling, 1},
      // The session stays ended: the installer's start comes after it.
      {"the installer cannot start", {{"start_installer", 5}},
       Answer{false, "Não foi possível instalar a atualização: O instalador não pôde ser iniciado: Acesso negado. (5)"},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    json machine = testing::machine_file("default.json");
    if (!row.fail.empty()) machine["shell"]["fail"] = row.fail;
    App a({releases.manifest_url()}, testing::update_key(), machine);
    refresh_game_index(*a.state);
    {
      // The braces release the Store before the monitor and the install run, as ending the session
      // has to store its summary there.
      auto store = a.state->store.lock();
      store->settings.autoBoost = true;
      store->settings.sessionFreeze = true;
    }
    SessionMonitor monitor(session_services(a.app->handle(), *a.state));
    platform::sim::SimProcessLaunch game;
    game.exe = "cs2.exe";
    ASSERT_TRUE(a.pc->sim_processes().start(game));
    monitor.tick();
    ASSERT_TRUE(*a.state->session.lock());
    const auto frozen = [&] {
      std::size_t n = 0;
      for (const auto& v : a.pc->sim_processes().view()) n += v.process.suspend_count > 0 ? 1 : 0;
      return n;
    };
    // Without this, the check for zero after the install could pass although nothing was ever
    // frozen.
    ASSERT_GT(frozen(), 0u) << "the session froze programs";

    Answer answer;
    // The simulated clock stands still by itself, and ending the session needs time to pass, so it
    // is moved while the install runs.
    testing::with_clock_moving(a.pc.clock(), [&] { answer = a.install(); });
    EXPECT_EQ(answer, row.answer);
    EXPECT_EQ(a.started().size(), row.started);
    EXPECT_FALSE(*a.state->session.lock());
    EXPECT_EQ(frozen(), 0u);
    EXPECT_EQ(a.state->store.lock()->sessions.size(), 1u) << "its summary is stored";
    // A session left running would hold its capture's reader on the stopped clock.
    testing::with_clock_moving(a.pc.clock(), [&] { finish_session_on_exit(a.app->handle()); });
  }
}

TEST(InstallUpdate, TheArgumentIsAChannel) {
  // The argument is checked before anything is fetched: a host under .invalid cannot resolve, yet
  // both answers speak of the argument and not of the network.
  App a({"https://releases.quorvel.invalid/latest.json"});
  EXPECT_EQ(a.install(Json::object()),
            (Answer{false, "invalid args `progress` for command `install_update`: command install_update missing "
                           "required key progress"}));
  EXPECT_EQ(a.install(Json::object({{"progress", "canal"}})),
            (Answer{false, "invalid args `progress` for command `install_update`: invalid channel value `canal`, "
                           "expected a string in the `__CHANNEL__:ID` format"}));
}

TEST(InstallUpdate, AnUpdaterThatCannotBeBuiltAnswersItsOwnText) {
  // With no endpoints the updater cannot be built, and its text comes without the sentence that
  // check and install failures begin with.
  App a({});
  EXPECT_EQ(a.install(), (Answer{false, "As configurações do atualizador são inválidas."}));
}

// Goes through the page's updater request instead of a command. No newer version gives null here,
// where install_update gives false, and the download operation is refused by name.
TEST(UpdateCheck, ThePageHearsOfANewerVersionFromTheSameManifest) {
  TestReleaseServer newer;
  newer.publish("0.9.2", testing::update_key(), {}, "Correções na sessão de jogo");
  TestReleaseServer older;
  older.publish("0.9.0");
  struct Row {
    const char* name;
    std::vector<std::string> endpoints;
    json request;
    Answer answer;
  };
  const Row rows[] = {
      {"a newer version", {newer.manifest_url()}, {{"op", "check"}, {"timeoutMs", 20000}},
       Answer{true, Json::parse(R"({"version":"0.9.2","notes":"Correções na sessão de jogo"})")}},
      {"no newer version", {older.manifest_url()}, {{"op", "check"}}, Answer{true, nullptr}},
      {"the deployment's placeholder hosts", {"https://account.quorvel.invalid/latest.json"}, {{"op", "check"}},
       Answer{false, "Não foi possível consultar as atualizações: O endereço do servidor não foi encontrado. (6)"}},
      {"another operation", {newer.manifest_url()}, {{"op", "download"}},
       Answer{false, "Operação não permitida: updater.download"}},
      {"a time-out that is not a number", {newer.manifest_url()}, {{"op", "check"}, {"timeoutMs", "20 s"}},
       Answer{false, "Pedido inválido."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    App a(row.endpoints);
    std::promise<Answer> answered;
    // The row holds a nlohmann::json, so it is written out and parsed again as the Json that the
    // request takes.
    answer_updater_request(*a.dispatcher, a.app->handle(), Json::parse(row.request.dump()),
                           shell::Reply([&](Answer answer) { answered.set_value(std::move(answer)); }));
    // Blocks without pumping the backend, so the answer has to come by a path that does not wait
    // for the UI thread's tasks.
    EXPECT_EQ(answered.get_future().get(), row.answer);
    EXPECT_TRUE(a.started().empty());
  }
}

}  // namespace
}  // namespace quorvel
