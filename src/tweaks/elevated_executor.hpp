#pragma once

// The executor of a batch, run with administrator rights: in the elevated instance, or in the
// desktop application's own process when that already has them. It trusts nothing in the
// batch: every operation is checked against a fixed allow-list before it changes anything,
// and the allow-lists are the complete set of changes a batch can make.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "platform/machine.hpp"
#include "tweaks/elevated_batch.hpp"

namespace quorvel {

// Whether a reg_write is on the registry allow-list: its key, its value name and its value (or
// deletion). A value a revert would put back and this refuses can never be put back.
[[nodiscard]] bool registry_write_allowed(const RegWrite& w);

// Runs the operations in order. Answers the messages of the operations that have one
// (restore_point, join_perf_log_users) joined with line feeds, possibly empty; or the error
// text of the first operation refused or failed, after which nothing more runs and the
// messages so far are dropped. Nothing done is rolled back.
// The rule a join_perf_log_users operation holds its SID to: 9 to 99 characters, beginning with
// "S-1-5-21-" (a local or domain account) or "S-1-12-1-" (a cloud account), every dash-separated
// part after the leading "S" a non-empty run of decimal digits. A SID that passes can be put
// between single quotes in a script without changing what the script does.
[[nodiscard]] bool user_sid_allowed(std::string_view sid);

[[nodiscard]] Result<std::string> execute_ops(platform::Machine& machine, const std::vector<Op>& ops);

}  // namespace quorvel
