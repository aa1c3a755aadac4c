/*
 * Checks the functions that work on the text of a settings file, without a machine or a disk.
 * read_config_value finds one key in seven formats, setting_applies decides whether a profile's
 * setting concerns a given text, and config_values_equal judges the value found against the wanted
 * one. read_fps_cap_value searches Ini text for a bare name and returns a section/name key that
 * read_config_value must be able to read back. Throughout, an absent key is nullopt and an empty
 * value is an empty string, and the two are never interchangeable.
 */
#include "gamecfg/config_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvel::gamecfg {
namespace {

using enum ConfigFormat;

// The UTF-8 byte-order mark. If it weren't skipped, the first line would begin with these bytes
// and its header or key wouldn't be recognised.
const std::string kBom = "\xEF\xBB\xBF";

struct ReadRow {
  const char* name;
  ConfigFormat format;
  std::string text;
  // Its form depends on the format: section/name for Ini, an element or attribute name for XML,
  // name@index for AtIndexedLines and dotted parts, with * for one of them, for DottedKeys.
  std::string key;
  // nullopt means the key wasn't found; "" means it was found with nothing after the separator.
  std::optional<std::string> value;
};

TEST(ReadConfigValue, EveryFormat) {
  // An Ini key splits at its last slash, so /Script/ShooterGame.ShooterGameUserSettings/bUseVSync
  // means section /Script/ShooterGame.ShooterGameUserSettings and name bUseVSync. Without a slash,
  // only lines before the first header count. Formats differ on purpose: Ini, QuotedPairs and
  // DottedKeys ignore case in keys while ColonPairs doesn't, and Ini drops the quotes around a
  // value while ColonPairs and AtIndexedLines keep them. Names must match whole, so MSAA skips
  // MSAAFactor and VSync@0 skips VSyncInMenu@0;1;2. In AtIndexedLines the part from the first
  // semicolon to the equals sign isn't compared, and a trailing // comment is cut from the value.
  const ReadRow rows[] = {
      // Ini
      {"ini: section and name ignore case, quotes go", Ini, "[systemsettings]\nbloom = \"False\"\n",
       "SystemSettings/Bloom", "False"},
      {"ini: the section ends at the last slash", Ini,
       "[/Script/ShooterGame.ShooterGameUserSettings]\nbUseVSync=True\n",
       "/Script/ShooterGame.ShooterGameUserSettings/bUseVSync", "True"},
      {"ini: * matches before the first header", Ini, "Graphics.EnableGlare=1\n[A]\nGraphics.EnableGlare=2\n",
       "*/Graphics.EnableGlare", "1"},
      {"ini: * matches in any section", Ini, "[A]\nx=1\n[Graphics]\nGraphics.EnableGlare=0\n", "*/Graphics.EnableGlare",
       "0"},
      {"ini: no slash reads only before the first header", Ini, "[S]\nWAITFORVSYNC=1\n", "WAITFORVSYNC", std::nullopt},
      {"ini: no slash before the first header", Ini, "WAITFORVSYNC=1\n[S]\nWAITFORVSYNC=2\n", "WAITFORVSYNC", "1"},
      {"ini: the name ends at the first equals sign", Ini, "[S]\na=b=c\n", "S/a", "b=c"},
      {"ini: the first of two lines wins", Ini, "[S]\nk=1\nk=2\n", "S/k", "1"},
      {"ini: another section's key is not read", Ini, "[T]\nk=1\n", "S/k", std::nullopt},
      {"ini: an empty value is a value", Ini, "[S]\nk=\n", "S/k", ""},
      {"ini: indented header and blanks", Ini, "  [S]  \r\n\t k = v \r\n", "S/k", "v"},
      {"ini: a comment line never matches", Ini, "[S]\n;k=1\nk=2\n", "S/k", "2"},
      {"ini: byte-order mark before the first header", Ini, kBom + "[S]\r\nk=1\r\n", "S/k", "1"},
      {"ini: byte-order mark before a key without section", Ini, kBom + "k=1\n", "k", "1"},
      // QuotedPairs
      {"quoted: tokens separated by tabs", QuotedPairs, "\"video.cfg\"\n{\n\t\"setting.mat_vsync\"\t\t\"1\"\n}\n",
       "setting.mat_vsync", "1"},
      {"quoted: key ignores case", QuotedPairs, "\t\"setting.mat_vsync\"\t\t\"1\"\n", "SETTING.MAT_VSYNC", "1"},
      {"quoted: one token reads nothing", QuotedPairs, "\"setting.mat_vsync\"\n", "setting.mat_vsync", std::nullopt},
      {"quoted: backslash escapes", QuotedPairs, "\"k\" \"a\\\"b\\\\\"\n", "k", "a\"b\\"},
      {"quoted: an unterminated value counts", QuotedPairs, "\"k\" \"abc", "k", "abc"},
      // ColonPairs
      {"colon: key is case-sensitive", ColonPairs, "maxfps:120\n", "maxFps", std::nullopt},
      {"colon: value keeps its quotes", ColonPairs, "graphicsPreset:\"fast\"\n", "graphicsPreset", "\"fast\""},
      {"colon: blanks trimmed", ColonPairs, " maxFps : 260 \r\n", "maxFps", "260"},
      {"colon: the first colon splits", ColonPairs, "lastServer:127.0.0.1:25565\n", "lastServer", "127.0.0.1:25565"},
      // XmlValueAttribute
      {"xml value: longer element names are others", XmlValueAttribute,
       "<MSAAFactor value=\"4\"/>\n<MSAA value=\"2\"/>\n", "MSAA", "2"},
      {"xml value: only a longer name", XmlValueAttribute, "<MSAAFactor value=\"4\"/>", "MSAA", std::nullopt},
      {"xml value: tab after the name", XmlValueAttribute, "<VSync\tvalue=\"2\" />", "VSync", "2"},
      {"xml value: other attribute first", XmlValueAttribute, "<VSync id=\"x\" value=\"1\">", "VSync", "1"},
      {"xml value: no value attribute", XmlValueAttribute, "<VSync enabled=\"1\"/>", "VSync", std::nullopt},
      {"xml value: name at the very end", XmlValueAttribute, "<VSync", "VSync", std::nullopt},
      {"xml value: closing quote past the tag", XmlValueAttribute, "<VSync value=\"1/> x\"", "VSync", std::nullopt},
      // XmlNamedElement
      {"xml named: text before the closing tag", XmlNamedElement, "<int name=\"FramerateCap\">240</int>",
       "FramerateCap", "240"},
      {"xml named: blank before > does not match", XmlNamedElement, "<int name=\"FramerateCap\" >240</int>",
       "FramerateCap", std::nullopt},
      {"xml named: no closing tag", XmlNamedElement, "<int name=\"FramerateCap\">240", "FramerateCap", std::nullopt},
      // AtIndexedLines
      {"at: prefix with semicolon, comment cut", AtIndexedLines,
       "VSyncInMenu@0;1;2 = \"enabled\"\nVSync@0;3;4 = \"disabled\" // one of [enabled, disabled]\n", "VSync@0",
       "\"disabled\""},
      {"at: a longer name is another key", AtIndexedLines, "VSyncInMenu@0;1;2 = x\n", "VSync@0", std::nullopt},
      {"at: value to the line end", AtIndexedLines, "SkipIntro@1;5;6 = true\r\n", "SkipIntro@1", "true"},
      {"at: key without @ never matches", AtIndexedLines, "VSync;1 = x\n", "VSync", std::nullopt},
      {"at: lines are not trimmed", AtIndexedLines, " VSync@0;1 = x\n", "VSync@0", std::nullopt},
      // DottedKeys
      {"dotted: * matches an instance name", DottedKeys, "bst.instance.Pie64.cpus=\"4\"\n", "bst.instance.*.cpus", "4"},
      {"dotted: fewer parts", DottedKeys, "bst.instance.cpus=\"4\"\n", "bst.instance.*.cpus", std::nullopt},
      {"dotted: empty instance name", DottedKeys, "bst.instance..cpus=\"4\"\n", "bst.instance.*.cpus", std::nullopt},
      {"dotted: parts ignore case", DottedKeys, "BST.Prefer_Dedicated_GPU = \"1\"\n", "bst.prefer_dedicated_gpu", "1"},
  };
  for (const ReadRow& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(read_config_value(r.text, r.format, r.key), r.value);
  }
}

struct AppliesRow {
  const char* name;
  ConfigFormat format;
  std::string text;
  ProfileSetting setting;
  bool applies;
};

// A setting normally applies only where its key is already present. With the add_if_missing flag,
// an Ini text that has the section is enough, since the key can be added there.
TEST(SettingApplies, KeyPresentOrIniSectionForAddIfMissing) {
  // The two settings differ only in the last field, the flag, so a different answer for the same
  // text can come from nothing else.
  const ProfileSetting add{"Render.13/SSAOEnabled", "0", "Oclusão de ambiente", true};
  const ProfileSetting plain{"Render.13/SSAOEnabled", "0", "Oclusão de ambiente", false};
  // [Render.13] without SSAOEnabled applies for add but not for plain, and a text with only
  // [Render.12] applies for neither, so a missing section isn't grounds for creating one. The key
  // /WAITFORVSYNC has an empty section name and needs no header to match. Outside Ini the flag has
  // no effect, and an empty value still counts as a present key.
  const AppliesRow rows[] = {
      {"header without the key", Ini, "[Render.13]\nOther=1\n", add, true},
      {"header in other case", Ini, "[render.13]\n", add, true},
      {"header after a byte-order mark", Ini, kBom + "[Render.13]\r\n", add, true},
      {"empty file", Ini, "", add, false},
      {"other sections only", Ini, "[Render.12]\nSSAOEnabled=1\n", add, false},
      {"without the flag the key must be there", Ini, "[Render.13]\n", plain, false},
      {"key present", Ini, "[Render.13]\nSSAOEnabled=1\n", plain, true},
      {"no section name", Ini, "[Any]\n", ProfileSetting{"/WAITFORVSYNC", "0", "x", true}, true},
      {"flag outside Ini", QuotedPairs, "\"other\" \"1\"\n", ProfileSetting{"k", "0", "x", true}, false},
      {"empty value counts", ColonPairs, "maxFps:\n", ProfileSetting{"maxFps", "260", "x"}, true},
  };
  for (const AppliesRow& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(setting_applies(r.text, r.format, r.setting), r.applies);
  }
}

// Values are first compared as text, ignoring case, outer quotes and surrounding blanks, and then
// as numbers, with True and False standing for 1 and 0.
TEST(ConfigValuesEqual, TextThenNumbers) {
  struct Row {
    // An absent value equals nothing here, not even a wanted 0.
    std::optional<std::string> current;
    const char* wanted;
    bool equal;
  };
  // The numeric comparison has a small tolerance: 60.0000001 passes as 60, but 60.00001, which is
  // off by 0.00001, does not. Exponents and one leading plus are read, so 1e3 is 1000 and +1 is 1,
  // while +-1 isn't a number. An empty text isn't zero; it equals only another empty text, with or
  // without quotes.
  const Row rows[] = {
      {std::nullopt, "0", false}, {"1.0", "1", true},    {"on", "1", false},
      {"True", "1", true},        {"False", "0", true},  {"0.000000", "0", true},
      {"fast", "\"fast\"", true}, {"Low ", "low", true}, {"60.0000001", "60", true},
      {"60.00001", "60", false},  {"", "0", false},      {"", "", true},
      {"\"\"", "", true},         {"1e3", "1000", true}, {"+1", "1", true},
      {"+-1", "-1", false},       {"abc", "abd", false}, {"QUALITY_LOW", "quality_low", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.current.value_or("(absent)") + " / " + r.wanted);
    EXPECT_EQ(config_values_equal(r.current, r.wanted), r.equal);
  }
}

TEST(ReadFpsCapValue, FirstKeyInsideANamedSection) {
  struct Row {
    const char* name;
    std::string text;
    // The key as section/name in the file's own spelling, or nullopt when no named section holds
    // it.
    std::optional<std::string> qualified;
  };
  // In the first row the FPSLimit above the first header is passed over and the indented fpslimit
  // under [DISPLAY_SETTINGS] is taken, in lower case as written. A header of [] counts as no
  // section, so the third row goes on to B. FPSLimitX shows that a longer name is a different key.
  const Row rows[] = {
      {"key as the file writes it", "FPSLimit=60\n[DISPLAY_SETTINGS]\n fpslimit = 120\n", "DISPLAY_SETTINGS/fpslimit"},
      {"only before the first header", "FPSLimit=60\n[A]\nOther=1\n", std::nullopt},
      {"an empty section does not count", "[]\nFPSLimit=60\n[B]\nFPSLimit=30\n", "B/FPSLimit"},
      {"header after a byte-order mark", kBom + "[DISPLAY]\r\nFPSLimit=60\r\n", "DISPLAY/FPSLimit"},
      {"absent", "[A]\nFPSLimitX=1\n", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const auto q = read_fps_cap_value(r.text, "FPSLimit");
    EXPECT_EQ(q, r.qualified);
    if (q) {
      // Ties the two readers together: a key returned here has to name a line that
      // read_config_value finds in the same text.
      EXPECT_TRUE(read_config_value(r.text, Ini, *q)) << "the qualified key reads back";
    }
  }
}

}  // namespace
}  // namespace quorvel::gamecfg
