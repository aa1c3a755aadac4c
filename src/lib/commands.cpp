/*
 * Holds the list of commands with their argument keys, a table that ties each one to its handler,
 * and the dispatcher that runs a call. The table starts with a placeholder body in every row, and
 * the setters replace it by name before the table is moved into the dispatcher. A call then takes
 * one of three paths by its row's kind: directly on the calling thread, as a runtime task, or as a
 * frame command whose arguments are read in a task and whose body runs on the blocking pool.
 */
#include "lib/commands.hpp"

#include <stdexcept>


namespace quorvel {

// Built once, on the first call. The order of the keys matters: a frame body's parameters are
// matched to them by position, so for "apply_game_optimization" the first is read from "id" and
// the second from "fpsCap".
const std::vector<CommandDecl>& command_decls() {
  static const std::vector<CommandDecl> decls = {
      {"get_settings", {}},
      {"update_settings", {"settings"}},
      {"open_external", {"target"}},
      {"open_data_dir", {}},
      {"read_crash_log", {}},
      {"exit_app", {}},
      {"install_update", {"progress"}},
      {"get_scan", {"refresh"}},
      {"get_system_info", {}},
      {"get_metrics", {}},
      {"get_hardware", {}},
      {"set_display_refresh", {"device", "hz"}},
      {"list_tweaks", {}},
      {"apply_tweak", {"id"}},
      {"revert_tweak", {"id"}},
      {"revert_all_tweaks", {}},
      {"create_restore_point", {}},
      {"run_fix", {"id"}},
      {"scan_cleanup", {}},
      {"run_cleanup", {"ids"}},
      {"list_games", {"refresh"}},
      {"launch_game", {"id"}},
      {"set_game_gpu", {"id", "dedicated"}},
      {"get_game_optimization", {"id"}},
      {"apply_game_optimization", {"id", "fpsCap"}},
      {"revert_game_optimization", {"id"}},
      {"reapply_game_optimization", {"id"}},
      {"list_game_drift", {}},
      {"dismiss_game_drift", {"id"}},
      {"get_latency_context", {}},
      {"list_processes", {}},
      {"kill_processes", {"pids"}},
      {"set_process_priority", {"pids", "level"}},
      {"list_freeze_candidates", {}},
      {"list_sessions", {}},
      {"get_session", {}},
      {"get_fps_access", {}},
      {"enable_fps_capture", {}},
      {"list_startup", {}},
      {"set_startup_enabled", {"id", "enabled"}},
      {"net_status", {}},
      {"net_ping_test", {}},
      {"net_dns_test", {}},
      {"net_set_dns", {"choice"}},
      {"net_restore_dns", {}},
  };
  return decls;
}

std::string command_not_available_text(std::string_view name) {
  return "O comando " + std::string(name) + " ainda não está disponível.";
}

std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return text;
}

namespace {

// A command without its body yet: its arguments must be there, whatever they hold.
FramePrepare not_available() {
  return [](std::string_view command, std::span<const std::string_view> keys, const Json& args,
            const CommandContext&) -> tl::expected<PreparedBody, std::string> {
    for (const std::string_view key : keys) {
      // Only presence counts: a null value passes here, and the first missing key in the row's
      // order is the one reported.
      if (!args.is_object() || !args.contains(std::string(key))) {
        return tl::unexpected(invalid_args_text(
            command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
      }
    }
    // The text is built now and owned by the body, which runs later, when the command view may no
    // longer be valid.
    return PreparedBody([text = command_not_available_text(command)]() -> Result<Json> { return fail(text); });
  };
}

}  // namespace

CommandTable::CommandTable() {
  for (const CommandDecl& decl : command_decls()) {
    Row r;
    r.decl = decl;
    r.prepare = not_available();
    rows_.emplace(std::string(decl.name), std::move(r));
  }
}

CommandTable::Row& CommandTable::row(std::string_view name) {
  const auto it = rows_.find(name);
  // The setters come through here, so a misspelt name stops the setup instead of leaving a command
  // on its placeholder.
  if (it == rows_.end()) throw std::logic_error("no command named " + std::string(name));
  return it->second;
}

void CommandTable::set_frame_prepare(std::string_view name, std::size_t arity, FramePrepare prepare) {
  Row& r = row(name);
  // The frame reads keys[0] to keys[arity - 1] without a bounds check, so the counts must agree. A
  // body with two arguments for "launch_game", which has one key, is refused here.
  if (arity != r.decl.keys.size()) {
    throw std::logic_error("the body of " + std::string(name) + " takes " + std::to_string(arity) +
                           " arguments, the command has " + std::to_string(r.decl.keys.size()));
  }
  r.kind = Kind::frame;
  r.prepare = std::move(prepare);
}

// No argument count is checked for this kind: the handler gets the whole call, and the dispatcher
// neither reads its arguments nor answers for it.
void CommandTable::set_inline(std::string_view name, InlineHandler handler) {
  Row& r = row(name);
  r.kind = Kind::inline_ui;
  r.inline_handler = std::move(handler);
}

// Like an inline handler it reads and answers the call itself, but it runs inside a task and is
// also given the runtime to start further work.
void CommandTable::set_task(std::string_view name, TaskHandler handler) {
  Row& r = row(name);
  r.kind = Kind::runtime_task;
  r.task_handler = std::move(handler);
}

// Gives null for an unknown name where row() throws, because here the name comes from a call and
// not from the setup. The pointer refers into the table.
const CommandTable::Row* CommandTable::find(std::string_view name) const {
  const auto it = rows_.find(name);
  return it == rows_.end() ? nullptr : &it->second;
}

CommandDispatcher::CommandDispatcher(CommandTable table, TaskRuntime::Options options)
    : table_(std::move(table)), runtime_(options) {}

bool CommandDispatcher::invoke_handler(const shell::InvokeCall& call) {
  const CommandTable::Row* row = table_.find(call.command);
  // False means no such command, and no answer has been sent. True only means the call was taken;
  // its failure, if any, goes through the reply.
  if (row == nullptr) return false;
  switch (row->kind) {
    case CommandTable::Kind::inline_ui:
      // Runs to its end before this function returns, so a slow handler holds up the caller.
      row->inline_handler(call);
      return true;
    case CommandTable::Kind::runtime_task:
      // The call is copied because the reference may end before the task runs. The row and this
      // are plain pointers, so the dispatcher and its table must outlive the task.
      runtime_.spawn([this, row, call] { row->task_handler(call, runtime_); });
      return true;
    case CommandTable::Kind::frame:
      break;
  }
  runtime_.spawn([this, row, call] {
    const CommandContext context(call.app);
    // Reads and checks the arguments without running the command. A bad argument is rejected here
    // and never reaches the pool.
    auto body = row->prepare(row->decl.name, row->decl.keys, call.args, context);
    if (!body) {
      call.reply.reject(body.error());
      return;
    }
    answer_on_pool(std::move(*body), call.reply);
  });
  return true;
}

// Sends one reply for each outcome: a task failure, meaning the body gave no result at all, is
// reported as an internal error with its cause, while an error the body returned is passed on in
// its own words.
void CommandDispatcher::answer_on_pool(std::function<Result<Json>()> body, shell::Reply reply) {
  runtime_.spawn_blocking<Result<Json>>(std::move(body), [reply = std::move(reply)](TaskOutcome<Result<Json>> outcome) {
    if (auto* failure = std::get_if<TaskFailure>(&outcome)) {
      reply.reject(fail_with_cause("Falha interna", failure->describe()).value().text);
      return;
    }
    auto& result = std::get<Result<Json>>(outcome);
    if (result) {
      reply.resolve(std::move(*result));
    } else {
      reply.reject(result.error().text);
    }
  });
}

}  // namespace quorvel
