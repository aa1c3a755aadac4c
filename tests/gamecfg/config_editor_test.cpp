/*
 * Tests edit_config_text, which takes a config text, its format, a key and a new value and returns
 * the edited text. Most tests are tables of EditRow run through check, which compares the whole
 * output, so line ends, blanks and quotes count as much as the value. Two tests also pass the
 * result to read_config_value, because editor and reader must agree on where a value begins and
 * ends. The formats differ in whether a missing key is added, how many matching lines change and
 * whether line ends are made uniform, and the tables pin down those differences.
 */
#include "gamecfg/config_editor.hpp"

#include <gtest/gtest.h>

#include <string>

#include "gamecfg/config_reader.hpp"

namespace quorvel::gamecfg {
namespace {

using enum ConfigFormat;

// Sits directly before the first header. Taken as part of that line it would hide the section, and
// an edit would add the section a second time.
const std::string kBom = "\xEF\xBB\xBF";

struct EditRow {
  const char* name;
  ConfigFormat format;
  std::string text;
  std::string key;
  std::string value;
  std::string expected;
};

// The trace names the failing row, and EXPECT lets the remaining rows run.
void check(const EditRow& r) {
  SCOPED_TRACE(r.name);
  EXPECT_EQ(edit_config_text(r.text, r.format, r.key, r.value), r.expected);
}

// An existing line keeps everything up to its value, while the rest of the line is replaced: "
// Key = 1 ; old" set to 0 becomes "  Key = 0", without its comment. Names match in any letter
// case, but the file's spelling stays.
TEST(EditConfigText, IniExistingKeys) {
  // Quotes count only as a pair around the value: a lone quote is both first and last character,
  // yet the new value stays bare. A new value that brings its own quotes is not quoted twice. Line
  // ends are made uniform, so one CRLF turns the LF lines into CRLF too, and the last line always
  // gains a break.
  const EditRow rows[] = {
      {"value rewritten, CRLF kept", Ini, "[SystemSettings]\r\nBloom=True\r\n", "SystemSettings/Bloom", "False",
       "[SystemSettings]\r\nBloom=False\r\n"},
      {"indent, blanks around = kept, comment dropped", Ini, "[S]\n  Key = 1 ; old\n", "S/Key", "0",
       "[S]\n  Key = 0\n"},
      {"old value quoted: new one quoted too", Ini, "[S]\nk=\"True\"\n", "S/k", "False", "[S]\nk=\"False\"\n"},
      {"new value already quoted", Ini, "[S]\nk=\"True\"\n", "S/k", "\"x\"", "[S]\nk=\"x\"\n"},
      {"a lone quote is no quoting", Ini, "[S]\nk=\"\n", "S/k", "1", "[S]\nk=1\n"},
      {"key and section as the file writes them", Ini, "[systemsettings]\nBLOOM=True\n", "SystemSettings/Bloom",
       "False", "[systemsettings]\nBLOOM=False\n"},
      {"only the first of two lines", Ini, "[S]\nk=1\nk=1\n", "S/k", "0", "[S]\nk=0\nk=1\n"},
      {"* edits the first line in any section", Ini, "[A]\na=1\n[Graphics]\nGraphics.EnableGlare=1\n",
       "*/Graphics.EnableGlare", "0", "[A]\na=1\n[Graphics]\nGraphics.EnableGlare=0\n"},
      {"mixed line ends become CRLF", Ini, "[S]\r\nk=1\nj=2", "S/k", "0", "[S]\r\nk=0\r\nj=2\r\n"},
      {"no final line break gains one", Ini, "[S]\nk=1", "S/k", "0", "[S]\nk=0\n"},
      {"byte-order mark kept, first section found", Ini, kBom + "[Render.13]\r\nSSAOEnabled=1\r\n",
       "Render.13/SSAOEnabled", "0", kBom + "[Render.13]\r\nSSAOEnabled=0\r\n"},
  };
  for (const auto& r : rows) check(r);
}

// A new key goes after the last non-blank line of its section, so blank lines before the next
// header stay there. It copies the blanks and quotes of that section's own keys: beside a = "1" it
// is written n = "5". A section without keys gets plain n=5, whatever style the next section uses.
TEST(EditConfigText, IniMissingKeys) {
  // A missing section is set off by exactly one empty line: an existing blank last line is reused,
  // and an empty text gets none. A "*" key names no section to add to, so a miss returns the input
  // byte for byte, even without a final break. A key without a section must land above the first
  // header, since below it the key would belong to that section.
  const EditRow rows[] = {
      {"after the section's last key, blank lines stay before the next header", Ini, "[A]\na=1\n\n\n[B]\nb=1\n", "A/n",
       "5", "[A]\na=1\nn=5\n\n\n[B]\nb=1\n"},
      {"like the section's keys: ' = '", Ini, "[A]\na = 1\n", "A/n", "5", "[A]\na = 1\nn = 5\n"},
      {"like the section's keys: ' = ' and quotes", Ini, "[A]\na = \"1\"\n", "A/n", "5", "[A]\na = \"1\"\nn = \"5\"\n"},
      {"like the section's keys: no blanks", Ini, "[A]\na=1\n", "A/n", "5", "[A]\na=1\nn=5\n"},
      {"section without keys: no blanks", Ini, "[A]\n[B]\nb = 1\n", "A/n", "5", "[A]\nn=5\n[B]\nb = 1\n"},
      {"last section: after its last non-blank line", Ini, "[A]\na=1\n\n", "A/n", "5", "[A]\na=1\nn=5\n\n"},
      {"the name as the profile writes it", Ini, "[a]\nx=1\n", "A/NewKey", "5", "[a]\nx=1\nNewKey=5\n"},
      {"missing section: empty line, header, key", Ini, "[A]\na=1", "B/n", "5", "[A]\na=1\n\n[B]\nn=5\n"},
      {"missing section after a blank last line", Ini, "[A]\na=1\n\n", "B/n", "5", "[A]\na=1\n\n[B]\nn=5\n"},
      {"missing section in an empty text", Ini, "", "B/n", "5", "[B]\nn=5\n"},
      {"missing section keeps CRLF", Ini, "[A]\r\na=1\r\n", "B/n", "5", "[A]\r\na=1\r\n\r\n[B]\r\nn=5\r\n"},
      {"* never adds: the text comes back as it was", Ini, "[A]\r\na=1", "*/Graphics.EnableGlare", "0", "[A]\r\na=1"},
      {"no section: before the first header", Ini, "A=1\n\n[S]\nx = 1\n", "B", "0", "A=1\nB=0\n\n[S]\nx = 1\n"},
      {"no section, no header: after the last key", Ini, "A = 1\n\n", "B", "0", "A = 1\nB = 0\n\n"},
      {"no section, only blank lines before the header", Ini, "\n[S]\n", "B", "0", "B=0\n\n[S]\n"},
      {"byte-order mark: the first section is found, not added again", Ini, kBom + "[Render.13]\r\nA=1\r\n",
       "Render.13/B", "0", kBom + "[Render.13]\r\nA=1\r\nB=0\r\n"},
  };
  for (const auto& r : rows) check(r);
}

TEST(EditConfigText, QuotedPairs) {
  // The first pair is indented by two tabs so that copying its indent can be told from the default
  // of one tab, which the rows without any pair show.
  const std::string cfg = "\"video.cfg\"\n{\n\t\t\"setting.a\"\t\t\"1\"\n}\n";
  // SETTING.A finds setting.a, so case is ignored here as well. A missing key goes before the last
  // closing brace; with no brace it is appended, with CRLF or LF as the text has it and LF for an
  // empty text.
  const EditRow rows[] = {
      {"value between the third and fourth quote", QuotedPairs, cfg, "SETTING.A", "0",
       "\"video.cfg\"\n{\n\t\t\"setting.a\"\t\t\"0\"\n}\n"},
      {"missing key before the closing brace, indented like the first pair", QuotedPairs, cfg, "setting.b", "0",
       "\"video.cfg\"\n{\n\t\t\"setting.a\"\t\t\"1\"\n\t\t\"setting.b\"\t\t\"0\"\n}\n"},
      {"before the last of several closing braces", QuotedPairs, "\"x\"\n{\n}\n\"y\"\n{\n}", "k", "0",
       "\"x\"\n{\n}\n\"y\"\n{\n\t\"k\"\t\t\"0\"\n}\n"},
      {"no brace: appended with a tab", QuotedPairs, "\"video.cfg\"\r\n", "k", "0",
       "\"video.cfg\"\r\n\t\"k\"\t\t\"0\"\r\n"},
      {"empty text", QuotedPairs, "", "k", "0", "\t\"k\"\t\t\"0\"\n"},
  };
  for (const auto& r : rows) check(r);
}

// The editor finds a line's tokens as the reader does, so the key always reads back as the new
// value and nothing of the old one stays behind.
TEST(EditConfigText, QuotedPairsTokensAsTheReaderSeesThem) {
  // In the file the first value reads a\"b. Stopping at the first quote character would leave b"
  // behind after the new value, so an escaped quote must not end the token. In "c:\\" the two
  // backslashes are one escaped backslash, so the quote after them does close the value and the
  // trailing "x" survives. A value without a closing quote ends with its line and does not run
  // into the next pair.
  const EditRow rows[] = {
      {"an escaped quote inside the old value", QuotedPairs, "\t\"setting.a\"\t\t\"a\\\"b\"\n", "setting.a", "0",
       "\t\"setting.a\"\t\t\"0\"\n"},
      {"an escaped quote inside the key", QuotedPairs, "\"set\\\"ting\" \"1\"\n", "set\"ting", "0",
       "\"set\\\"ting\" \"0\"\n"},
      {"an unterminated old value is closed", QuotedPairs, "\"setting.a\" \"1\n\"setting.b\" \"2\"\n", "setting.a", "0",
       "\"setting.a\" \"0\"\n\"setting.b\" \"2\"\n"},
      {"an escaped backslash before the closing quote", QuotedPairs, "\"k\" \"c:\\\\\" \"x\"\n", "k", "1",
       "\"k\" \"1\" \"x\"\n"},
      {"a value with a quote and a backslash is escaped", QuotedPairs, "\"k\" \"1\"\n", "k", "a\"b\\c",
       "\"k\" \"a\\\"b\\\\c\"\n"},
      {"a new line escapes its key and value", QuotedPairs, "{\n}\n", "a\"b", "c\\", "{\n\t\"a\\\"b\"\t\t\"c\\\\\"\n}\n"},
  };
  for (const auto& r : rows) {
    check(r);
    EXPECT_EQ(read_config_value(edit_config_text(r.text, r.format, r.key, r.value), r.format, r.key), r.value) << r.name;
  }
}

TEST(EditConfigText, ColonPairs) {
  // Each line with the key changes, where Ini changes just the first. All that follows the colon
  // is replaced, so "maxFps : 120" becomes "maxFps :260". The value gets no quotes of its own, so
  // a caller must supply them, as with "fast". Case matters here: maxfps is left alone and a
  // separate maxFps line is appended.
  const EditRow rows[] = {
      {"every line with the key", ColonPairs, "maxFps:120\nversion:1\nmaxFps:60\n", "maxFps", "260",
       "maxFps:260\nversion:1\nmaxFps:260\n"},
      {"no match: appended", ColonPairs, "version:3955", "maxFps", "260", "version:3955\nmaxFps:260\n"},
      {"blanks before the colon stay, after it go", ColonPairs, "maxFps : 120\r\n", "maxFps", "260", "maxFps :260\r\n"},
      {"key is case-sensitive", ColonPairs, "maxfps:120\n", "maxFps", "260", "maxfps:120\nmaxFps:260\n"},
      {"value written as given", ColonPairs, "graphicsPreset:\"fancy\"\n", "graphicsPreset", "\"fast\"",
       "graphicsPreset:\"fast\"\n"},
  };
  for (const auto& r : rows) check(r);
}

TEST(EditConfigText, XmlFormatsChangeOnlyTheValue) {
  // Only the characters of the value are replaced, so mixed line ends and a missing final break
  // survive, unlike in the line-based formats. Whatever cannot be matched returns the text
  // unchanged and nothing is added. The name must match in full, so MSAA does not touch
  // MSAAFactor, and a named element must have its ">" directly after the name's closing quote: the
  // blank in the last row is enough to miss.
  const EditRow rows[] = {
      {"value attribute, line ends untouched", XmlValueAttribute, "<Settings>\r\n  <VSync value=\"2\" />\n</Settings>",
       "VSync", "0", "<Settings>\r\n  <VSync value=\"0\" />\n</Settings>"},
      {"value attribute: longer name is not the key", XmlValueAttribute,
       "<MSAAFactor value=\"4\"/>\n<MSAA value=\"4\"/>", "MSAA", "0", "<MSAAFactor value=\"4\"/>\n<MSAA value=\"0\"/>"},
      {"value attribute: missing key", XmlValueAttribute, "<Settings>\r\n<MSAAFactor value=\"4\"/>\n", "MSAA", "0",
       "<Settings>\r\n<MSAAFactor value=\"4\"/>\n"},
      {"value attribute: no value attribute", XmlValueAttribute, "<VSync enabled=\"2\"/>", "VSync", "0",
       "<VSync enabled=\"2\"/>"},
      // Unreadable to the reader, so left alone: the next quote is another element's.
      {"value attribute: not closed inside its tag", XmlValueAttribute,
       "<VSync value=\"2 />\r\n<MSAA value=\"4\"/>", "VSync", "0", "<VSync value=\"2 />\r\n<MSAA value=\"4\"/>"},
      {"named element", XmlNamedElement, "<int name=\"FramerateCap\">60</int>\r\n", "FramerateCap", "240",
       "<int name=\"FramerateCap\">240</int>\r\n"},
      {"named element: missing key", XmlNamedElement, "<int name=\"FramerateCap\" >60</int>", "FramerateCap", "240",
       "<int name=\"FramerateCap\" >60</int>"},
  };
  for (const auto& r : rows) check(r);
}

TEST(EditConfigText, AtIndexedLinesAndDottedKeys) {
  // An at-key matches the text before the first semicolon, so VSync@0 finds VSync@0;1;2 but not
  // VSyncInMenu@0;3;4. Its value is written bare even over a quoted one, whereas a dotted key
  // keeps the old quotes. The "*" in a dotted key stands for the instance name, so one edit
  // reaches Pie64 and Rvc64. A missing key adds no line in either format, but line ends are still
  // made uniform: "c.d=2\n" after a CRLF line comes back with CRLF.
  const EditRow rows[] = {
      {"at: quotes replaced, comment kept", AtIndexedLines,
       "VSync@0;1;2 = \"enabled\" // one of [enabled, disabled]\nVSyncInMenu@0;3;4 = \"enabled\"\n", "VSync@0",
       "disabled", "VSync@0;1;2 = disabled // one of [enabled, disabled]\nVSyncInMenu@0;3;4 = \"enabled\"\n"},
      {"at: every matching line", AtIndexedLines, "DxrMode@0;1 = On\nDxrMode@0;2 = On", "DxrMode@0", "Off",
       "DxrMode@0;1 = Off\nDxrMode@0;2 = Off\n"},
      {"at: missing key adds nothing", AtIndexedLines, "X@0;1 = 1\r\nY@0;2 = 2", "Z@0", "0",
       "X@0;1 = 1\r\nY@0;2 = 2\r\n"},
      {"dotted: every instance, quotes kept", DottedKeys,
       "bst.instance.Pie64.cpus=\"2\"\nbst.instance.Rvc64.cpus=\"2\"\nbst.instance.Pie64.ram=\"2048\"\n",
       "bst.instance.*.cpus", "4",
       "bst.instance.Pie64.cpus=\"4\"\nbst.instance.Rvc64.cpus=\"4\"\nbst.instance.Pie64.ram=\"2048\"\n"},
      {"dotted: blanks before = stay, after it go", DottedKeys, "bst.prefer_dedicated_gpu = \"0\"\n",
       "bst.prefer_dedicated_gpu", "1", "bst.prefer_dedicated_gpu =\"1\"\n"},
      {"dotted: unquoted stays unquoted", DottedKeys, "bst.prefer_dedicated_gpu=0", "bst.prefer_dedicated_gpu", "1",
       "bst.prefer_dedicated_gpu=1\n"},
      {"dotted: missing key adds nothing", DottedKeys, "a.b=1\r\nc.d=2\n", "bst.x", "1", "a.b=1\r\nc.d=2\r\n"},
  };
  for (const auto& r : rows) check(r);
}

// Files written the way the games write them: setting a key to the value it already holds gives
// the same bytes back, and a new value reads back as written.
TEST(EditConfigText, GamesOwnFilesRoundTrip) {
  // All keys of a fixture are looked up in the same original text, so one key's edit does not
  // affect the next.
  struct Fixture {
    const char* name;
    ConfigFormat format;
    std::string text;
    std::vector<std::string> keys;
  };
  // For the colon and at-indexed formats the value read must include its quotes, since the editor
  // writes it as given: graphicsPreset has to read as "fancy" with quotes to give the same bytes
  // back.
  const Fixture fixtures[] = {
      {"unreal ini",
       Ini,
       "[ScalabilityGroups]\r\nsg.ShadowQuality=0\r\nsg.PostProcessQuality=1\r\n\r\n"
       "[/Script/Engine.GameUserSettings]\r\nbUseVSync=False\r\n\r\n",
       {"ScalabilityGroups/sg.ShadowQuality", "ScalabilityGroups/sg.PostProcessQuality",
        "/Script/Engine.GameUserSettings/bUseVSync"}},
      {"quoted ini",
       Ini,
       kBom + "[Render.13]\nSSAOEnabled = \"1\"\nLocalFogDetail = \"3\"\n\n[Sound.0]\nx = \"1\"\n",
       {"Render.13/SSAOEnabled", "Render.13/LocalFogDetail", "*/x"}},
      {"sectionless ini", Ini, "STRAND_BASED_HAIR = 1\nWAITFORVSYNC = 1\n", {"STRAND_BASED_HAIR", "WAITFORVSYNC"}},
      {"source video config",
       QuotedPairs,
       "\"video.cfg\"\n{\n\t\"setting.mat_vsync\"\t\t\"1\"\n\t\"setting.r_low_latency\"\t\t\"0\"\n}\n",
       {"setting.mat_vsync", "setting.r_low_latency"}},
      {"minecraft options",
       ColonPairs,
       "version:3955\nmaxFps:120\ngraphicsPreset:\"fancy\"\n",
       {"version", "maxFps", "graphicsPreset"}},
      {"rockstar settings",
       XmlValueAttribute,
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Settings>\r\n  <graphics>\r\n    <MSAA value=\"4\" />\r\n"
       "    <MaxLodScale value=\"1.000000\" />\r\n  </graphics>\r\n</Settings>",
       {"MSAA", "MaxLodScale"}},
      {"roblox settings",
       XmlNamedElement,
       "<roblox>\n\t<Item class=\"UserGameSettings\">\n\t\t<Properties>\n\t\t\t<int name=\"FramerateCap\">60</int>\n"
       "\t\t\t<int name=\"SavedQualityLevel\">5</int>\n",
       {"FramerateCap", "SavedQualityLevel"}},
      {"call of duty players",
       AtIndexedLines,
       "// Config file\nVSync@0;1;2 = \"enabled\" // one of [enabled, disabled]\nDxrMode@1;3;4 = \"On\"\n",
       {"VSync@0", "DxrMode@1"}},
      {"bluestacks",
       DottedKeys,
       "bst.instance.Pie64.cpus=\"2\"\nbst.prefer_dedicated_gpu=\"0\"\n",
       {"bst.instance.*.cpus", "bst.prefer_dedicated_gpu"}},
  };
  for (const Fixture& f : fixtures) {
    for (const std::string& key : f.keys) {
      SCOPED_TRACE(std::string(f.name) + " " + key);
      const auto current = read_config_value(f.text, f.format, key);
      // An ASSERT, because the value is dereferenced on the next line.
      ASSERT_TRUE(current);
      const std::string unchanged = edit_config_text(f.text, f.format, key, *current);
      // The XML formats leave line ends alone, so their text must come back identical even without
      // a final break. A line-based text lacking one would gain it, and the expected text assumes
      // CRLF there.
      const bool keeps_bytes = f.format == XmlValueAttribute || f.format == XmlNamedElement;
      EXPECT_EQ(unchanged, keeps_bytes || f.text.ends_with('\n') ? f.text : f.text + "\r\n");
      // Edits the original text again, not the result above, so the two checks stay independent. A
      // plain 7 must read back as 7 whether the old value was quoted or bare.
      EXPECT_EQ(read_config_value(edit_config_text(f.text, f.format, key, "7"), f.format, key), "7");
    }
  }
}

}  // namespace
}  // namespace quorvel::gamecfg
