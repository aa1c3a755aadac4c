#pragma once

// The 45 commands of the page and the dispatcher that routes them.
//
// `CommandTable` holds every command in the interface's order with its argument keys; a row
// starts out answering that the command is not available yet. The assembly (src/app) gives
// each area's commands their bodies in `register_<area>_commands(CommandTable&)`, one line per
// command:
//
//     table.set_frame<&get_scan_command>("get_scan");
//
// The keys stay in the table; `set_frame` checks that the body takes exactly that many
// arguments.

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/command_frame.hpp"
#include "lib/task_runtime.hpp"
#include "shell/shell.hpp"

namespace quorvel {

struct CommandDecl {
  std::string_view name;
  std::vector<std::string_view> keys;
};

// The 45 commands with their argument keys, in the order they are read.
[[nodiscard]] const std::vector<CommandDecl>& command_decls();

class CommandTable {
 public:
  enum class Kind {
    frame,         // arguments read on the runtime, body on the blocking pool
    inline_ui,     // answered at once on the thread that delivered the call (the UI thread)
    runtime_task,  // its own flow on a runtime thread, answering the call itself
  };

  using InlineHandler = std::function<void(const shell::InvokeCall& call)>;
  // Runs on a runtime thread; work that blocks goes on to the runtime's blocking pool.
  using TaskHandler = std::function<void(const shell::InvokeCall& call, TaskRuntime& runtime)>;

  struct Row {
    CommandDecl decl;
    Kind kind = Kind::frame;
    FramePrepare prepare;
    InlineHandler inline_handler;
    TaskHandler task_handler;
  };

  // Every command, each answering "O comando NAME ainda não está disponível." once its
  // arguments are present.
  CommandTable();

  template <auto Body>
  void set_frame(std::string_view name) {
    set_frame_prepare(name, FrameCommand<Body>::arity, FrameCommand<Body>::prepare());
  }
  void set_inline(std::string_view name, InlineHandler handler);
  void set_task(std::string_view name, TaskHandler handler);

  // The row of exactly this name, none for any other text.
  [[nodiscard]] const Row* find(std::string_view name) const;

 private:
  std::map<std::string, Row, std::less<>> rows_;

  Row& row(std::string_view name);
  void set_frame_prepare(std::string_view name, std::size_t arity, FramePrepare prepare);
};

// The text of a command whose body this version does not have yet.
[[nodiscard]] std::string command_not_available_text(std::string_view name);

// The shell's command dispatcher: matches the name exactly, answers the inline commands at
// once, and starts every other command on the runtime. Never blocks.
//
// It must outlive the application it serves, and the application must not own it: its
// running commands hold the application handle, so an application that owned it could be
// released last on one of the dispatcher's own threads. Hand the shell a plain pointer.
class CommandDispatcher {
 public:
  explicit CommandDispatcher(CommandTable table, TaskRuntime::Options options = {});

  // The hook handed to the shell's builder.
  bool invoke_handler(const shell::InvokeCall& call);

  // Work of the shell's own for the page that blocks (the updater's check): `body` runs on the
  // blocking pool and `reply` is answered with its outcome as a command's is ("Falha interna:
  // " and the reason when it failed unexpectedly). Never blocks.
  void answer_on_pool(std::function<Result<Json>()> body, shell::Reply reply);

 private:
  CommandTable table_;
  TaskRuntime runtime_;
};

}  // namespace quorvel
