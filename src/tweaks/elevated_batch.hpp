#pragma once

// The batch of administrator operations and the protocol between the desktop application and
// its elevated instance: the records and their JSON, the hexadecimal command-line form, the
// result file's name and the path rules the elevated instance holds it to, and its exit codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/json.hpp"
#include "lib/registry_reader.hpp"

namespace quorvel {

// The first argument that makes the process the elevated instance.
inline constexpr std::string_view kElevatedSwitch = "--quorvel-elevated";

// Sets one value under HKEY_LOCAL_MACHINE, or deletes it when `value` is none. Per-user values
// never travel in a batch.
struct RegWrite {
  std::string path;
  std::string name;
  std::optional<RegData> value;

  bool operator==(const RegWrite&) const = default;
};

// Creates a system restore point.
struct RestorePoint {
  bool operator==(const RestorePoint&) const = default;
};

// Sets one processor power setting of the active plan, for AC and DC.
struct PowerSetting {
  std::string setting;  // a power-setting GUID
  std::uint32_t value = 0;

  bool operator==(const PowerSetting&) const = default;
};

// Sets the wireless adapter's power saving mode of the active plan.
struct WifiPower {
  std::uint32_t ac = 0;
  std::uint32_t dc = 0;

  bool operator==(const WifiPower&) const = default;
};

// Sets the IPv4 DNS servers of one interface, or resets them to automatic when empty.
struct SetDns {
  std::uint32_t interface_index = 0;
  std::vector<std::string> servers;

  bool operator==(const SetDns&) const = default;
};

// Adds a user account to the local Performance Log Users group.
struct JoinPerfLogUsers {
  std::string user_sid;

  bool operator==(const JoinPerfLogUsers&) const = default;
};

// One administrator operation; its JSON form is an object tagged by "op": "reg_write",
// "restore_point", "power_setting", "wifi_power", "set_dns" or "join_perf_log_users".
using Op = std::variant<RegWrite, RestorePoint, PowerSetting, WifiPower, SetDns, JoinPerfLogUsers>;

// The elevated instance's whole input.
struct Payload {
  std::vector<Op> ops;
  std::string result_file;  // full path of the file the elevated instance creates

  bool operator==(const Payload&) const = default;
};

// Written with "op" first and the fields in declaration order; a deletion's value is null.
[[nodiscard]] Json to_json(const Op& op);
[[nodiscard]] Json to_json(const Payload& payload);

// Strict readers (they throw JsonInvalid): keys in any order, unknown keys skipped, a missing
// or repeated field invalid, the tag one of the six exactly. A missing or null "value" of a
// reg_write deletes. The payload may also be the array [ops, result_file].
[[nodiscard]] Op read_op(const Json& value);
[[nodiscard]] Payload read_payload(const Json& value);


// How the elevated instance ends.
enum class ElevatedExit : int {
  ok = 0,               // every operation succeeded; result file "ok\n" + success text
  failed = 1,           // an operation failed; result file "erro\n" + error text
  bad_payload = 2,      // the payload is missing, not hexadecimal or not a valid payload
  bad_result_path = 3,  // the result-file path was refused; nothing ran, nothing was written
};

// The compact JSON of the payload as two lower-case hexadecimal digits per byte.
[[nodiscard]] std::string encode_payload(const Payload& payload);
// Hexadecimal of either case, then the strict reader; none on any defect.
[[nodiscard]] std::optional<Payload> decode_payload(std::string_view hex);

// "quorvel-elev-" + pid + "-" + Unix milliseconds + ".txt".
[[nodiscard]] std::string elevated_result_name(std::uint32_t pid, std::uint64_t unix_ms);
// A name longer than 12 bytes that begins with "quorvel-elev-" and ends with ".txt" (exact
// bytes, case-sensitive).
[[nodiscard]] bool is_elevated_result_name(std::string_view name);
// Where the elevated instance may write its result: a path on a drive ("C:\..."; no share,
// device or verbatim path), absolute, with no ".." and no control character (NUL included)
// anywhere in its text, whose final name is valid Unicode and passes `is_elevated_result_name`.
[[nodiscard]] bool is_elevated_result_path(std::string_view path);

}  // namespace quorvel
