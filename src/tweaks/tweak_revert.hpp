#pragma once

// Undoing tweaks. With a usable backup the setting captured before the apply is put back
// (also a value the user had set by hand); without one (none stored, or data of a shape this
// version cannot use) the tweak's fixed default is written. Revert never probes first: it
// always writes. A successful revert removes the tweak's backup, whatever its shape; a failed
// one keeps it for another try.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "lib/guarded.hpp"
#include "lib/state_store.hpp"
#include "platform/machine.hpp"
#include "tweaks/tweak_catalogue.hpp"

namespace quorvel {

// Reverts the tweak of exactly this id under the held Store lock, then removes its backup,
// saves the Store and answers the fresh status. Errors: "Otimização desconhecida: {id}"; the
// writer's text of the tweak's kind (e.g. "Permissão de administrador negada.", powercfg's
// text), with the backup kept and nothing saved; "Não foi possível salvar o estado: ..." when
// only the save failed (the setting is restored and the backup is gone from memory).
[[nodiscard]] Result<TweakStatus> revert_one_tweak(platform::Machine& machine, const Guarded<Store>::Lock& store,
                                                   std::string_view id);

// Puts back the registry values of a registry row: from `data` when it is an array whose every
// element is null or a registry value ({"type", "data"} in any order, or [type, data]) — the
// element at a rule's position is written back exactly, null or a missing position deletes —
// else each rule's `revert_value` (none deletes). Per-user values directly, machine-wide ones
// as one elevated batch.
[[nodiscard]] Status restore_registry_values(platform::Machine& machine, std::span<const RegValueRule> rules,
                                             const std::optional<SortedJson>& data);

// The GUID under "created" when `data` is an object whose "created" is text.
[[nodiscard]] std::optional<std::string> created_plan_of_backup(const SortedJson& data);

// The answer of revert_all_tweaks: the statuses after every revert, and the error texts met,
// in order.
struct RevertAllResult {
  std::vector<TweakStatus> tweaks;
  std::vector<std::string> errors;
};
// {"tweaks", "errors"}.
[[nodiscard]] Json to_json(const RevertAllResult& result);

// Under the held Store lock: reverts every backup whose key holds no ":" (each saved before
// the next starts; a failure keeps its backup and adds its text), takes the statuses, then,
// when "net:dns" is in the backups, restores the DNS servers (`restore_dns`, through the
// elevated batch; its text is added on failure). Never fails.
[[nodiscard]] RevertAllResult revert_all_tweaks(platform::Machine& machine, const Guarded<Store>::Lock& store);

}  // namespace quorvel
