/*
 * Checks how a batch of operations travels as text: to compact JSON, to hexadecimal digits, and
 * back to an equal Payload. One test fixes the exact text written, two more feed altered JSON and
 * altered digits to decode_payload, and the last covers the names and paths accepted for the
 * result file. Writing has a single fixed layout, while reading also takes reordered keys, unknown
 * keys and an array form. Most checks are tables whose row name is put in the trace, so a failure
 * tells which row broke.
 */
#include <gtest/gtest.h>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "tweaks/elevated_batch.hpp"

namespace quorvel {
namespace {

// Holds all six operation types used here, with values that tend to break a text format: quotes
// and a line feed to escape, an absent registry value, the bytes 0 and 255, non-ASCII text, the
// largest 32-bit number and an empty server list. The writing test and the round trip share it, so
// a new operation type belongs here too.
Payload every_op() {
  return Payload{{RegWrite{"SYSTEM\\X", "Nome \"citado\"\n", RegData::dword(3)},
                  RegWrite{"SOFTWARE\\Y", "apagar", std::nullopt},
                  RegWrite{"SOFTWARE\\Z", "bytes", RegData::binary({2, 0, 255})},
                  RegWrite{"SOFTWARE\\Z", "texto", RegData::sz("ação")},
                  RestorePoint{},
                  PowerSetting{"bc5038f7-23e0-4960-96da-33abaf5935ec", 4294967295u},
                  WifiPower{0, 3},
                  SetDns{12, {"1.1.1.1", "1.0.0.1"}},
                  SetDns{7, {}},
                  JoinPerfLogUsers{"S-1-5-21-1-2-3-1001"}},
                 "C:\\Users\\Jogador\\AppData\\Local\\Temp\\quorvel-elev-42-1700000000000.txt"};
}

TEST(ElevatedBatch, WritesCompactJsonWithTheTagFirstAndFieldsInOrder) {
  EXPECT_EQ(dump_compact(to_json(every_op())),
            R"({"ops":[)"
            R"({"op":"reg_write","path":"SYSTEM\\X","name":"Nome \"citado\"\n","value":{"type":"dword","data":3}},)"
            R"({"op":"reg_write","path":"SOFTWARE\\Y","name":"apagar","value":null},)"
            R"({"op":"reg_write","path":"SOFTWARE\\Z","name":"bytes","value":{"type":"binary","data":[2,0,255]}},)"
            R"({"op":"reg_write","path":"SOFTWARE\\Z","name":"texto","value":{"type":"sz","data":"ação"}},)"
            R"({"op":"restore_point"},)"
            R"({"op":"power_setting","setting":"bc5038f7-23e0-4960-96da-33abaf5935ec","value":4294967295},)"
            R"({"op":"wifi_power","ac":0,"dc":3},)"
            R"({"op":"set_dns","interface_index":12,"servers":["1.1.1.1","1.0.0.1"]},)"
            R"({"op":"set_dns","interface_index":7,"servers":[]},)"
            R"({"op":"join_perf_log_users","user_sid":"S-1-5-21-1-2-3-1001"}],)"
            R"("result_file":"C:\\Users\\Jogador\\AppData\\Local\\Temp\\quorvel-elev-42-1700000000000.txt"})");
  // Two lower-case digits per byte of that text.
  const std::string hex = encode_payload(every_op());
  // Twelve digits cover six bytes, the {"ops" that opens the text above.
  EXPECT_TRUE(hex.starts_with("7b226f707322"));
  EXPECT_EQ(hex_decode(hex), dump_compact(to_json(every_op())));
  EXPECT_EQ(decode_payload(hex), every_op());
}

TEST(ElevatedBatch, ReadsOnlyWellFormedPayloads) {
  // The raw literal keeps both backslashes of each pair, so the JSON parser sees an escaped
  // backslash and the decoded path is C:\T\quorvel-elev-1-2.txt.
  constexpr const char* kFile = R"("result_file":"C:\\T\\quorvel-elev-1-2.txt")";
  // A std::string, because the rows join it to literals with + and two plain character pointers
  // cannot be added.
  const std::string file(kFile);
  struct Case {
    const char* name;
    std::string json;
    bool valid;
  };
  // Leniency ends where the meaning could become unclear: a repeated key is refused even when both
  // copies are equal, and so is anything but white space after the value. Numbers are checked by
  // range and by kind. 4294967296 is one more than 32 bits can hold, 256 is one more than a byte
  // can hold, and 1.0 is refused although it is whole, because it is written with a fraction.
  const Case cases[] = {
      {"keys in any order, tag last", R"({"result_file":"C:\\T\\quorvel-elev-1-2.txt","ops":[{"dc":1,"ac":2,"op":"wifi_power"}]})", true},
      {"unknown keys skipped", R"({"ops":[{"op":"restore_point","x":[1,{}]}],"extra":true,)" + file + "}", true},
      {"the array form", R"([[{"op":"restore_point"}],"C:\\T\\quorvel-elev-1-2.txt"])", true},
      {"white space around", " \t\r\n{\"ops\":[]," + file + "}\n ", true},
      {"a deletion without value", R"({"ops":[{"op":"reg_write","path":"P","name":"N"}],)" + file + "}", true},
      {"data before type", R"({"ops":[{"op":"reg_write","path":"P","name":"N","value":{"data":[1],"type":"binary"}}],)" + file + "}", true},
      {"array form with a third element", R"([[],"C:\\T\\quorvel-elev-1-2.txt",1])", false},
      {"result file missing", R"({"ops":[]})", false},
      {"result file twice", "{\"ops\":[]," + file + "," + file + "}", false},
      {"ops twice", "{\"ops\":[],\"ops\":[]," + file + "}", false},
      {"tag twice", R"({"ops":[{"op":"restore_point","op":"restore_point"}],)" + file + "}", false},
      {"tag in other case", R"({"ops":[{"op":"Restore_point"}],)" + file + "}", false},
      {"unknown tag", R"({"ops":[{"op":"run_program"}],)" + file + "}", false},
      {"tag missing", R"({"ops":[{"path":"P"}],)" + file + "}", false},
      {"an operation as an array", R"({"ops":[["restore_point"]],)" + file + "}", false},
      {"value without data", R"({"ops":[{"op":"reg_write","path":"P","name":"N","value":{"type":"dword"}}],)" + file + "}", false},
      {"value of unknown type", R"({"ops":[{"op":"reg_write","path":"P","name":"N","value":{"type":"qword","data":1}}],)" + file + "}", false},
      {"byte above 255", R"({"ops":[{"op":"reg_write","path":"P","name":"N","value":{"type":"binary","data":[256]}}],)" + file + "}", false},
      {"u32 too large", R"({"ops":[{"op":"wifi_power","ac":4294967296,"dc":0}],)" + file + "}", false},
      {"negative u32", R"({"ops":[{"op":"wifi_power","ac":-1,"dc":0}],)" + file + "}", false},
      {"u32 with a fraction", R"({"ops":[{"op":"wifi_power","ac":1.0,"dc":0}],)" + file + "}", false},
      {"server not a text", R"({"ops":[{"op":"set_dns","interface_index":1,"servers":[1]}],)" + file + "}", false},
      {"path not a text", R"({"ops":[{"op":"reg_write","path":1,"name":"N"}],)" + file + "}", false},
      {"text after the value", "{\"ops\":[]," + file + "}x", false},
      {"a second value", "{\"ops\":[]," + file + "} {}", false},
      {"byte-order mark", "\xEF\xBB\xBF{\"ops\":[]," + file + "}", false},
      {"not JSON", "ops", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The JSON is turned into well-formed digits first, so a refusal here comes from the content
    // and not from the transport.
    EXPECT_EQ(decode_payload(hex_encode(c.json)).has_value(), c.valid);
  }
  // A reg_write whose value is missing or null deletes the value.
  const auto deletion = decode_payload(hex_encode(R"({"ops":[{"op":"reg_write","path":"P","name":"N","value":null}],)" + file + "}"));
  ASSERT_TRUE(deletion);
  // Success alone would not tell a deletion from a write of some default value, so the decoded
  // operation itself is compared.
  EXPECT_EQ(deletion->ops.at(0), Op(RegWrite{"P", "N", std::nullopt}));
}

TEST(ElevatedBatch, HexadecimalTransport) {
  // One valid payload serves all the rows, so the digits alone decide the outcome.
  const std::string json = R"({"ops":[],"result_file":"C:\\T\\quorvel-elev-1.txt"})";
  struct Case {
    const char* name;
    std::string hex;
    bool valid;
  };
  // The "g" replaces the first digit and keeps the length even, so that row fails for the letter.
  // The é adds two bytes, which also leaves the length even, so it has to be refused as a
  // character.
  const Case cases[] = {
      {"lower case", hex_encode(json), true},
      {"upper case", ascii_upper(hex_encode(json)), true},
      {"odd length", hex_encode(json) + "7", false},
      {"a letter past f", "g" + hex_encode(json).substr(1), false},
      {"a blank inside", hex_encode(json).insert(4, " "), false},
      {"a non-ASCII character", hex_encode(json) + "\xC3\xA9", false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_payload(c.hex).has_value(), c.valid);
  }
}

TEST(ElevatedBatch, ResultFileNameAndPathRules) {
  // The two numbers are joined by a dash between a fixed prefix and suffix. Recognition is looser
  // than creation: nothing is required between prefix and suffix, but the dash that ends the
  // prefix is, so "quorvel-elev.txt" fails.
  EXPECT_EQ(elevated_result_name(4242, 1700000000123), "quorvel-elev-4242-1700000000123.txt");
  EXPECT_TRUE(is_elevated_result_name("quorvel-elev-.txt"));
  EXPECT_FALSE(is_elevated_result_name("quorvel-elev-"));
  EXPECT_FALSE(is_elevated_result_name("quorvel-elev.txt"));

  struct Case {
    const char* name;
    // A view carries its own length, so a NUL inside the path reaches the check as an ordinary
    // byte.
    std::string_view path;
    bool accepted;
  };
  using namespace std::string_view_literals;
  // An accepted path starts with a drive letter, a colon and a slash of either kind, and ends in a
  // result file name in exact letter case. Two dots in a row are refused anywhere, even inside a
  // longer name. The rows with a NUL need the sv suffix: a plain literal would be measured up to
  // its first NUL, leaving just C:\Windows\System32\x.dll to test. The C1 control is two bytes in
  // UTF-8, C2 85, so the check has to tell it from the accepted ones in "João".
  const Case cases[] = {
      {"the runner's own form", "C:\\Users\\Jogador\\AppData\\Local\\Temp\\quorvel-elev-42-1700000000000.txt", true},
      {"prefix directly followed by the suffix", "C:\\Temp\\quorvel-elev-.txt", true},
      {"forward slashes", "C:/Temp/quorvel-elev-1.txt", true},
      {"another drive", "D:\\quorvel-elev-1.txt", true},
      {"upper-case suffix", "C:\\Temp\\quorvel-elev-1.TXT", false},
      {"upper-case first letter", "C:\\Temp\\Quorvel-elev-1.txt", false},
      {"other name", "C:\\Temp\\quorvel-1.txt", false},
      {"a bare file name", "quorvel-elev-1.txt", false},
      {"drive without root", "C:quorvel-elev-1.txt", false},
      {"root without drive", "\\Temp\\quorvel-elev-1.txt", false},
      {"a folder, no name", "C:\\Temp\\", false},
      {"dot-dot component", "C:\\Temp\\..\\quorvel-elev-1.txt", false},
      {"two dots inside a folder name", "C:\\Te..mp\\quorvel-elev-1.txt", false},
      {"two dots inside the name", "C:\\Temp\\quorvel-elev-1..txt", false},
      {"a share", "\\\\servidor\\pasta\\quorvel-elev-1.txt", false},
      {"a share with forward slashes", "//servidor/pasta/quorvel-elev-1.txt", false},
      {"a verbatim path", "\\\\?\\C:\\Temp\\quorvel-elev-1.txt", false},
      {"a verbatim share", "\\\\?\\UNC\\servidor\\pasta\\quorvel-elev-1.txt", false},
      {"a device path", "\\\\.\\C:\\Temp\\quorvel-elev-1.txt", false},
      // A Windows file call ends the path at a NUL: this one would create a library file.
      {"a NUL before a valid name", "C:\\Windows\\System32\\x.dll\0\\quorvel-elev-1.txt"sv, false},
      {"a NUL inside the name", "C:\\Temp\\quorvel-elev-1\0.txt"sv, false},
      {"a tab in a folder name", "C:\\Te\tmp\\quorvel-elev-1.txt", false},
      {"a line feed in the name", "C:\\Temp\\quorvel-elev-\n.txt", false},
      {"DEL", "C:\\Temp\x7F\\quorvel-elev-1.txt", false},
      {"a C1 control (next line)", "C:\\Temp\xC2\x85\\quorvel-elev-1.txt", false},
      {"other non-ASCII letters", "C:\\Usuários\\João\\quorvel-elev-1.txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_elevated_result_path(c.path), c.accepted);
  }
}

}  // namespace
}  // namespace quorvel
