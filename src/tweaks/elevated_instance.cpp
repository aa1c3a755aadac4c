#include "tweaks/elevated_instance.hpp"

#include "tweaks/elevated_batch.hpp"
#include "tweaks/elevated_executor.hpp"

namespace quorvel {

int elevated_instance_main(platform::Machine& machine, const std::vector<std::string>& args) {
  // Before anything else can load a library on its own.
  (void)machine.shell().restrict_library_loading();

  if (args.size() < 2) return static_cast<int>(ElevatedExit::bad_payload);
  auto payload = decode_payload(args[1]);
  if (!payload) return static_cast<int>(ElevatedExit::bad_payload);
  if (!is_elevated_result_path(payload->result_file)) return static_cast<int>(ElevatedExit::bad_result_path);

  const auto result = execute_ops(machine, payload->ops);
  const std::string text = result ? "ok\n" + *result : "erro\n" + result.error().text;
  // Create-new: a file already there is left as it is, and the exit code still tells.
  (void)machine.files().write(payload->result_file, text, platform::WriteMode::create_new);
  return static_cast<int>(result ? ElevatedExit::ok : ElevatedExit::failed);
}

}  // namespace quorvel
