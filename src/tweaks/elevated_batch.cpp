/*
 * Carries administrator operations across a process boundary: a payload becomes compact JSON, then
 * hexadecimal text, and the receiving side reverses both steps. Each operation is written under a
 * tag, and the reader picks the record type from that tag, so writer and reader must change
 * together. Decoding gives a whole payload or none. The remaining functions build the result
 * file's name and decide whether a path received from outside may be written to.
 */
#include "tweaks/elevated_batch.hpp"

#include "common/hex.hpp"
#include "common/overloaded.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"

namespace quorvel {
namespace {

constexpr std::string_view kResultPrefix = "quorvel-elev-";
constexpr std::string_view kResultSuffix = ".txt";

Json tagged(std::string_view tag) {
  Json j = Json::object();
  j["op"] = tag;
  return j;
}

}  // namespace

Json to_json(const Op& op) {
  return std::visit(Overloaded{
                        [](const RegWrite& w) {
                          Json j = tagged("reg_write");
                          j["path"] = w.path;
                          j["name"] = w.name;
                          // The null is written out, so a deletion still has a "value" key;
                          // read_op turns null back into an empty optional.
                          j["value"] = w.value ? to_json(*w.value) : Json(nullptr);
                          return j;
                        },
                        [](const RestorePoint&) { return tagged("restore_point"); },
                        [](const PowerSetting& p) {
                          Json j = tagged("power_setting");
                          j["setting"] = p.setting;
                          j["value"] = p.value;
                          return j;
                        },
                        [](const WifiPower& w) {
                          Json j = tagged("wifi_power");
                          j["ac"] = w.ac;
                          j["dc"] = w.dc;
                          return j;
                        },
                        [](const SetDns& d) {
                          Json j = tagged("set_dns");
                          j["interface_index"] = d.interface_index;
                          j["servers"] = d.servers;
                          return j;
                        },
                        [](const JoinPerfLogUsers& u) {
                          Json j = tagged("join_perf_log_users");
                          j["user_sid"] = u.user_sid;
                          return j;
                        },
                    },
                    op);
}

Json to_json(const Payload& payload) {
  Json j = Json::object();
  j["ops"] = Json::array();
  for (const Op& op : payload.ops) j["ops"].push_back(to_json(op));
  j["result_file"] = payload.result_file;
  return j;
}

Op read_op(const Json& value) {
  RecordReader record(value);
  // Read first because the tag decides which other fields are required.
  const std::string tag = record.required("op", read_string);
  if (tag == "reg_write") {
    RegWrite w;
    w.path = record.required("path", read_string);
    w.name = record.required("name", read_string);
    if (const Json* v = record.field("value"); v != nullptr && !v->is_null()) w.value = read_reg_data(*v);
    return w;
  }
  if (tag == "restore_point") return RestorePoint{};
  if (tag == "power_setting") {
    PowerSetting p;
    p.setting = record.required("setting", read_string);
    p.value = record.required("value", read_u32);
    return p;
  }
  if (tag == "wifi_power") {
    WifiPower w;
    w.ac = record.required("ac", read_u32);
    w.dc = record.required("dc", read_u32);
    return w;
  }
  if (tag == "set_dns") {
    SetDns d;
    d.interface_index = record.required("interface_index", read_u32);
    d.servers = record.required("servers", [](const Json& list) { return read_list(list, read_string); });
    return d;
  }
  if (tag == "join_perf_log_users") return JoinPerfLogUsers{record.required("user_sid", read_string)};
  // Throws, so one unknown tag rejects the whole payload rather than skipping an operation.
  json_invalid();
}

Payload read_payload(const Json& value) {
  RecordReader record(value, RecordReader::Form::object_or_array);
  Payload p;
  // The array form is [ops, result_file], and these two reads follow that order; keep them in step
  // with it.
  p.ops = record.required("ops", [](const Json& list) { return read_list(list, read_op); });
  p.result_file = record.required("result_file", read_string);
  record.finish();
  return p;
}

// Hexadecimal has no spaces, quotes or backslashes, so the JSON needs no command-line quoting. The
// price is double the length: "ok" becomes "6f6b".
std::string encode_payload(const Payload& payload) { return hex_encode(dump_compact(to_json(payload))); }

std::optional<Payload> decode_payload(std::string_view hex) {
  const auto bytes = hex_decode(hex);
  if (!bytes) return std::nullopt;
  return read_strict(*bytes, read_payload);
}

// Process 42 at millisecond 1000 gives "quorvel-elev-42-1000.txt".
std::string elevated_result_name(std::uint32_t pid, std::uint64_t unix_ms) {
  return std::string(kResultPrefix) + std::to_string(pid) + "-" + std::to_string(unix_ms) + std::string(kResultSuffix);
}

bool is_elevated_result_name(std::string_view name) {
  // The prefix ends in "-" and the suffix starts with ".", so they cannot overlap: the shortest
  // name that passes is "quorvel-elev-.txt", 17 bytes.
  return name.size() > 12 && name.starts_with(kResultPrefix) && name.ends_with(kResultSuffix);
}

namespace {

// A control character anywhere: C0 (NUL included), DEL, or C1 in its UTF-8 form. A Windows file
// call takes the path up to a NUL, so "C:\\Temp\\x\\0quorvel-elev-.txt" would create "x".
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Without the cast, a signed char would make every byte from 0x80 up negative, and accented
    // letters would count as control characters.
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F are encoded as C2 80 to C2 9F. A no-break space, C2 A0, passes, and a C2 at
    // the very end is not read past.
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool is_elevated_result_path(std::string_view path) {
  // Comes first because the checks below judge the whole text, while Windows would stop at a NUL.
  if (has_control_character(path)) return false;
  const auto name = winpath::file_name(path);
  if (!name || !is_valid_utf8(*name) || !is_elevated_result_name(*name)) return false;
  // Only a plain drive path: a share, device or verbatim path would let a process with
  // administrator rights write to another machine, to a device or past the path rules.
  if (winpath::parse_prefix(path).kind != winpath::PrefixKind::disk || !winpath::is_absolute(path)) return false;
  // Refuses two dots anywhere, even inside a name such as "a..b", so no path has to be resolved to
  // see where it leads.
  return path.find("..") == std::string_view::npos;
}

}  // namespace quorvel
