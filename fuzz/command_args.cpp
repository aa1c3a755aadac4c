// The argument reading of the program's own command table, without running any body: for any
// command and any arguments the strict reader accepts, a command is prepared or refused with
// the frame's text naming one of its own keys; a key of the command given twice is always
// refused; and keys the command does not read change nothing.

#include <string>

#include "app/register_commands.hpp"
#include "common/json.hpp"
#include "fuzz_input.hpp"
#include "lib/commands.hpp"

namespace {

const quorvel::CommandTable& table() {
  static const quorvel::CommandTable t = [] {
    quorvel::CommandTable built;
    quorvel::register_all_commands(built);
    return built;
  }();
  return t;
}

// The outcome of reading: empty when the command was prepared, else the refusal.
std::string read_outcome(const quorvel::CommandTable::Row& row, const quorvel::Json& args) {
  using namespace quorvel;
  if (row.kind == CommandTable::Kind::frame) {
    const CommandContext context{shell::AppHandle{}};
    const auto prepared = row.prepare(row.decl.name, row.decl.keys, args, context);
    return prepared ? std::string() : prepared.error();
  }
  // The one command that reads its own arguments: install_update's channel.
  try {
    for (const std::string_view key : row.decl.keys) {
      (void)frame_detail::read_argument<shell::Channel>(args, row.decl.name, key);
    }
  } catch (const ArgumentError& e) {
    return e.text;
  }
  return {};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const auto& decls = command_decls();
  const CommandDecl& decl = decls[in.byte() % decls.size()];
  const auto args = parse_strict(in.rest());
  if (!args) return 0;
  const CommandTable::Row* row = table().find(decl.name);
  require(row != nullptr, "every declared command has a row");
  // The inline commands take no arguments.
  if (row->kind == CommandTable::Kind::inline_ui) return 0;

  const std::string outcome = read_outcome(*row, *args);
  if (!outcome.empty()) {
    bool names_own_key = false;
    for (const std::string_view key : decl.keys) {
      const std::string prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(decl.name) + "`: ";
      names_own_key = names_own_key || outcome.starts_with(prefix);
    }
    require(names_own_key, "a refusal is the frame's text for one of the command's keys");
  }

  if (!args->is_object()) return 0;
  Json own = Json::object();
  std::vector<std::pair<std::string, Json>> members;
  bool repeated = false;
  for (const std::string_view key : decl.keys) {
    int seen = 0;
    for (const auto& member : args->items()) seen += member.key() == key ? 1 : 0;
    repeated = repeated || seen > 1;
  }
  if (repeated) require(!outcome.empty(), "a key given twice is refused");
  for (const auto& member : args->items()) {
    for (const std::string_view key : decl.keys) {
      if (member.key() == key) members.emplace_back(member.key(), member.value());
    }
  }
  // Rebuilt member by member: an ordered object keeps a repeated key only as the strict reader
  // made it, so compare only arguments without repetitions.
  if (!repeated) {
    for (auto& [key, value] : members) own[key] = value;
    require(read_outcome(*row, own) == outcome, "keys the command does not read change nothing");
  }
  return 0;
}
