/*
 * Covers the path of an update from the manifest to the started installer, and the parts it rests
 * on: version order, minisign signatures, settings and HTTP. The updater tests run a local release
 * server and a simulated PC, and follow one order: check finds a release, download puts the
 * installer in a temporary file, verify takes that file over and ties it to the signature and
 * version, and install starts it. Ownership of the file moves along that chain, so a step that
 * fails or a result that is dropped also removes the file. Error texts are compared in full in
 * most places, since they are what the user reads.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "common/base64.hpp"
#include "shell/http_client.hpp"
#include "shell/minisign.hpp"
#include "shell/release_version.hpp"
#include "shell/updater.hpp"
#include "support/memory_installer.hpp"
#include "support/test_machine.hpp"
#include "support/test_releases.hpp"

namespace quorvel::shell {
namespace {

using testing::TestReleaseServer;

std::string read_file(const std::filesystem::path& path) {
  // Binary mode keeps line endings and control bytes as they are on Windows, where text mode would
  // alter them.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // The stream is a temporary that closes at the end of this statement, so the bytes are in the
  // file before the caller signs or serves it.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Everything written to an installer file.
std::string content_of(platform::InstallerFile& file) {
  // Reads from the offset reached so far until a read gives 0 bytes. A failed read is reported and
  // ends the loop too, so the caller then gets the part read until then.
  std::string out;
  char buffer[4096];
  while (true) {
    const auto n = file.read(out.size(), buffer, sizeof buffer);
    EXPECT_TRUE(n);
    if (!n || *n == 0) return out;
    out.append(buffer, *n);
  }
}

// ---- Versions ------------------------------------------------------------------------------

TEST(ReleaseVersion, PrecedenceFollowsSemanticVersioning) {
  // Each is below the next.
  const char* const ordered[] = {"0.9.0",      "0.9.1-alpha",      "0.9.1-alpha.1", "0.9.1-alpha.beta",
                                 "0.9.1-beta", "0.9.1-beta.2",     "0.9.1-beta.11", "0.9.1-rc.1",
                                 "0.9.1",      "0.9.2",            "0.10.0",        "1.0.0",
                                 "10.0.0"};
  // Compares the 12 neighbouring pairs both ways. The list holds the cases that a comparison as
  // text gets wrong: beta.2 is below beta.11 and 0.9.2 below 0.10.0, because numeric parts compare
  // as numbers. A pre-release such as 0.9.1-rc.1 stays below 0.9.1 itself.
  for (std::size_t i = 0; i + 1 < std::size(ordered); ++i) {
    SCOPED_TRACE(std::string(ordered[i]) + " < " + ordered[i + 1]);
    EXPECT_TRUE(is_newer_version(ordered[i + 1], ordered[i]));
    EXPECT_FALSE(is_newer_version(ordered[i], ordered[i + 1]));
  }
  // Newer is strict: an equal version, with or without build metadata, is not an update.
  EXPECT_FALSE(is_newer_version("0.9.1", "0.9.1"));
  EXPECT_FALSE(is_newer_version("0.9.1+build.7", "0.9.1")) << "build metadata never counts";
}

TEST(ReleaseVersion, AnythingElseIsNeverNewer) {
  // Several of these would beat 0.9.1 if read leniently, such as "v1.0.0" or " 1.0.0", so the
  // second check shows that an unreadable version loses instead of being repaired. The long number
  // has 20 digits and does not fit 64 bits.
  for (const char* text : {"", "1", "1.0", "1.0.0.0", "v1.0.0", "01.0.0", "1.0.0-", "1.0.0-01", "1.0.0-a..b",
                           "1.0.0+", "1.0.0-ação", " 1.0.0", "99999999999999999999.0.0"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_release_version(text));
    EXPECT_FALSE(is_newer_version(text, "0.9.1"));
  }
}

// ---- Signatures ----------------------------------------------------------------------------

// A file and its signature, made by minisign itself.
struct Signed {
  // The folder lives as long as the object, although the tests use just bytes and signature once
  // the constructor is done.
  testing::TempDir dir;
  std::string bytes = "MZ\x90\x00 instalador\n";
  std::string signature;

  explicit Signed(const release::UpdateKey& key = testing::update_key(),
                  release::SignatureForm form = release::SignatureForm::prehashed) {
    // Signing works on a file, so the content is written out first. The signature comes back as
    // the Base64 form of the whole signature file, which is why the helpers below decode it before
    // they change a line.
    const auto file = dir.path() / "setup.exe";
    write_file(file, bytes);
    signature = release::sign_file(key, file, "quorvel 0.9.2", form);
  }
};

// The signature file's text with one line replaced.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
  const std::string text = *base64_decode(signature);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // The text has to end with a newline: start moves to the position after the newline found, and
  // the loop ends once that reaches the text's size.
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // An index past the last line throws here, so a wrong index cannot pass as an unchanged
  // signature.
  lines.at(index) = line;
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return base64_encode(out);
}

// The signature file with the signature line's algorithm replaced.
std::string with_algorithm(const std::string& signature, const std::string& algorithm) {
  const std::string text = *base64_decode(signature);
  // The second line starts after the first newline.
  const auto start = text.find('\n') + 1;
  const std::string line = text.substr(start, text.find('\n', start) - start);
  // The decoded signature line begins with a two-byte algorithm name. Replacing just these keeps
  // the key id and the signature bytes, so the result is well formed apart from what it claims to
  // be.
  const std::string raw = algorithm + base64_decode(line)->substr(2);
  return with_line(signature, 1, base64_encode(raw));
}

TEST(Minisign, VerifiesWhatMinisignSignedAndNothingElse) {
  const MinisignKey key = *read_minisign_key(testing::update_key().public_base64);
  const Signed prehashed;
  const Signed legacy(testing::update_key(), release::SignatureForm::legacy);
  const Signed other(testing::other_update_key());
  struct Row {
    const char* name;
    std::string signature;
    std::string bytes;
    std::optional<std::string_view> error;
  };
  // The last byte is replaced, so the length stays the same and only the content differs.
  const std::string tampered = prehashed.bytes.substr(0, prehashed.bytes.size() - 1) + "!";
  // The rows separate four refusals: the signature does not fit the bytes, it was made by another
  // key, the trusted comment was altered, or the signature file cannot be read. "Xx" is unreadable
  // because no such algorithm exists, while "Ed" is a real one: it signs the content itself and
  // not its hash, so a prehashed signature under that name reads well and then fails to match. The
  // raw signature file is refused because the Base64 layer around it is required.
  const Row rows[] = {
      {"prehashed", prehashed.signature, prehashed.bytes, std::nullopt},
      {"legacy", legacy.signature, legacy.bytes, std::nullopt},
      {"one byte changed", prehashed.signature, tampered, kSignatureMismatchText},
      {"legacy, one byte changed", legacy.signature, tampered, kSignatureMismatchText},
      {"one byte more", prehashed.signature, prehashed.bytes + "\n", kSignatureMismatchText},
      {"another key", other.signature, other.bytes, kOtherKeyText},
      {"trusted comment changed", with_line(prehashed.signature, 2, "trusted comment: quorvel 9.9.9"), prehashed.bytes,
       kTrustedCommentMismatchText},
      {"not Base64", "%%%", prehashed.bytes, kBadSignatureFileText},
      {"the raw signature file", *base64_decode(prehashed.signature), prehashed.bytes, kBadSignatureFileText},
      {"three lines", base64_encode("untrusted comment: x\nRUQ=\ntrusted comment: y\n"), prehashed.bytes,
       kBadSignatureFileText},
      {"a short signature line", with_line(prehashed.signature, 1, "RUQAAAAAAAAAAAA="), prehashed.bytes,
       kBadSignatureFileText},
      {"an unknown algorithm", with_algorithm(prehashed.signature, "Xx"), prehashed.bytes, kBadSignatureFileText},
      {"prehashed called legacy", with_algorithm(prehashed.signature, "Ed"), prehashed.bytes, kSignatureMismatchText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto verified = verify_minisign(key, row.signature, row.bytes);
    if (row.error) {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().text, *row.error);
    } else {
      ASSERT_TRUE(verified) << verified.error().text;
      // On success the result is the comment's text without its "trusted comment: " prefix; the
      // updater later compares it with the offered version.
      EXPECT_EQ(*verified, "quorvel 0.9.2") << "the trusted comment, once verified";
    }
  }
}

TEST(Minisign, ReadsTheContentPieceByPiece) {
  const MinisignKey key = *read_minisign_key(testing::update_key().public_base64);
  for (const auto form : {release::SignatureForm::prehashed, release::SignatureForm::legacy}) {
    SCOPED_TRACE(form == release::SignatureForm::prehashed ? "prehashed" : "legacy");
    const Signed file(testing::update_key(), form);
    std::size_t at = 0;
    // Declared outside the lambda because the view it returns points into this string and must
    // stay valid until the next call.
    std::string piece;
    const auto one_byte_at_a_time = [&]() -> Result<std::string_view> {
      // Once at equals the size, substr gives an empty string, and that empty piece is the end of
      // the content. at grows by what was taken, so it cannot pass the size, where substr would
      // throw.
      piece = file.bytes.substr(at, 1);
      at += piece.size();
      return std::string_view(piece);
    };
    const auto verified = verify_minisign(key, file.signature, one_byte_at_a_time);
    ASSERT_TRUE(verified) << verified.error().text;
    EXPECT_EQ(*verified, "quorvel 0.9.2");

    // A failure to read is passed on word for word and is not turned into a signature mismatch, so
    // the user learns that the disk was at fault.
    const auto unreadable = verify_minisign(key, file.signature, []() -> Result<std::string_view> {
      return fail("Não foi possível ler o instalador baixado: Erro de E/S. (1117)");
    });
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().text, "Não foi possível ler o instalador baixado: Erro de E/S. (1117)");
  }
}

TEST(Minisign, KeysThatDoNotRead) {
  const std::string file = *base64_decode(testing::update_key().public_base64);
  // Everything after the comment line, used to build key files with a part missing or added.
  const std::string key_line = file.substr(file.find('\n') + 1);
  // In order: not Base64, the key without its comment line, the comment without a key, a key that
  // is too short, and text after the key.
  for (const std::string& text : {std::string("%%%"), base64_encode(key_line), base64_encode("untrusted comment: x\n"),
                                   base64_encode("untrusted comment: x\nRWQ=\n"),
                                   base64_encode("untrusted comment: x\n" + key_line + "extra\n")}) {
    SCOPED_TRACE(text);
    const auto key = read_minisign_key(text);
    ASSERT_FALSE(key);
    EXPECT_EQ(key.error().text, kBadUpdateKeyText);
  }
  // The unchanged key still reads, so the refusals above come from the changes.
  EXPECT_TRUE(read_minisign_key(testing::update_key().public_base64));
}

// ---- Manifest and settings ------------------------------------------------------------------

TEST(ReleaseManifest, ReadsTheWindowsEntryStrictly) {
  // Spliced into the rows as raw JSON, so that they differ in what surrounds the entry.
  const std::string entry = R"({"signature": "c2ln", "url": "https://r.test/quorvel-0.9.2-setup.exe"})";
  struct Row {
    const char* name;
    std::string text;
    std::optional<std::string> notes;  // none: the manifest does not read
  };
  // An absent or null "notes" becomes empty text, and unknown keys or other platforms are passed
  // over. What decides the update is strict: a version given twice is refused although its second
  // value is the expected one, and a readable document with text after it is refused as a whole.
  const Row rows[] = {
      {"complete", R"({"version": "0.9.2", "notes": "Novidades", "pub_date": "2025-02-01T12:00:00Z", "platforms": {"windows-x86_64": )" + entry + "}}", "Novidades"},
      {"without notes", R"({"version": "0.9.2", "platforms": {"linux-x86_64": {}, "windows-x86_64": )" + entry + "}}", ""},
      {"null notes", R"({"version": "0.9.2", "notes": null, "platforms": {"windows-x86_64": )" + entry + "}}", ""},
      {"an unknown key", R"({"version": "0.9.2", "channel": 3, "platforms": {"windows-x86_64": )" + entry + "}}", ""},
      {"no entry for Windows", R"({"version": "0.9.2", "platforms": {"darwin-aarch64": )" + entry + "}}", std::nullopt},
      {"no platforms", R"({"version": "0.9.2", "url": "https://r.test/x.exe", "signature": "c2ln"})", std::nullopt},
      {"a version that is not semantic", R"({"version": "v0.9.2", "platforms": {"windows-x86_64": )" + entry + "}}", std::nullopt},
      {"the version twice", R"({"version": "0.9.0", "version": "0.9.2", "platforms": {"windows-x86_64": )" + entry + "}}", std::nullopt},
      {"a numeric version", R"({"version": 1, "platforms": {"windows-x86_64": )" + entry + "}}", std::nullopt},
      {"an address that is not on the web",
       R"({"version": "0.9.2", "platforms": {"windows-x86_64": {"signature": "c2ln", "url": "file:///C:/x.exe"}}})", std::nullopt},
      {"no signature", R"({"version": "0.9.2", "platforms": {"windows-x86_64": {"url": "https://r.test/x.exe"}}})", std::nullopt},
      {"text after the document", R"({"version": "0.9.2", "platforms": {"windows-x86_64": )" + entry + "}} x", std::nullopt},
      {"not JSON", "<html>", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto release = read_release_manifest(row.text);
    // Compares only whether each side has a value; the fields are looked at after the rows without
    // one have been skipped.
    ASSERT_EQ(release.has_value(), row.notes.has_value());
    if (!release) continue;
    EXPECT_EQ(release->version, "0.9.2");
    EXPECT_EQ(release->notes, *row.notes);
    EXPECT_EQ(release->url, "https://r.test/quorvel-0.9.2-setup.exe");
    EXPECT_EQ(release->signature, "c2ln");
  }
}

TEST(ReleaseManifest, TheInstallersSizeIsAPositiveWholeNumber) {
  // The size goes in as JSON text, not as a number, so that "4812345.0" and the quoted form reach
  // the parser as written.
  const auto with_size = [](std::string_view size) {
    return R"({"version": "0.9.2", "platforms": {"windows-x86_64": {"signature": "c2ln", "url": "https://r.test/x.exe", "size": )" +
           std::string(size) + "}}}";
  };
  struct Row {
    const char* name;
    std::string text;
    // The outer optional says whether the manifest reads, the inner one whether it gives a size.
    std::optional<std::optional<std::uint64_t>> size;  // none: the manifest does not read
  };
  // A bare std::nullopt empties the outer optional, so the row without a size has to spell out an
  // empty inner one to mean "reads, but gives no size".
  const Row rows[] = {
      {"no size", R"({"version": "0.9.2", "platforms": {"windows-x86_64": {"signature": "c2ln", "url": "https://r.test/x.exe"}}})",
       std::optional<std::uint64_t>()},
      {"a size", with_size("4812345"), std::optional<std::uint64_t>(4812345)},
      {"a size of 0", with_size("0"), std::nullopt},
      {"a negative size", with_size("-1"), std::nullopt},
      {"a size with a fraction", with_size("4812345.0"), std::nullopt},
      {"a size as text", with_size(R"("4812345")"), std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto release = read_release_manifest(row.text);
    ASSERT_EQ(release.has_value(), row.size.has_value());
    if (release) {
      EXPECT_EQ(release->size, *row.size);
    }
  }
}

TEST(ReleaseManifest, TheDownloadNeverExceedsTheCeiling) {
  const auto limit = [](std::optional<std::uint64_t> size) {
    Release release;
    release.size = size;
    return installer_size_limit(release);
  };
  // The smaller of the manifest's size and the ceiling applies, and the ceiling alone if no size
  // is given. So 4812345 stays as it is, while one byte above the ceiling is brought down to it.
  EXPECT_EQ(limit(std::nullopt), kMaxInstallerBytes);
  EXPECT_EQ(limit(4812345), 4812345u);
  EXPECT_EQ(limit(kMaxInstallerBytes + 1), kMaxInstallerBytes) << "the manifest is not signed";
}

TEST(UpdaterSettings, ReadFromTheContext) {
  const auto config = read_updater_config(testing::updater_settings({"https://a.test/latest.json", "https://b.test/latest.json"}));
  ASSERT_TRUE(config) << config.error().text;
  // The order is part of the contract, as the updater asks the endpoints in turn.
  EXPECT_EQ(config->endpoints, (std::vector<std::string>{"https://a.test/latest.json", "https://b.test/latest.json"}));
  EXPECT_EQ(config->install_mode, "passive");
  EXPECT_EQ(installer_parameters(config->install_mode), "/passive");

  struct Row {
    const char* name;
    Json settings;
    std::string_view error;
  };
  // Each bad setting starts from a readable one and spoils a single value, except the empty array,
  // which has no settings to read.
  Json bad_key = testing::updater_settings({"https://a.test/latest.json"});
  bad_key["pubkey"] = "abc";
  Json no_endpoint = testing::updater_settings({});
  Json ftp = testing::updater_settings({"ftp://a.test/latest.json"});
  Json mode = testing::updater_settings({"https://a.test/latest.json"});
  mode["windows"]["installMode"] = "silent";
  const Row rows[] = {
      {"a key that does not read", bad_key, kBadUpdateKeyText},
      {"no endpoint", no_endpoint, kBadUpdaterSettingsText},
      {"an endpoint off the web", ftp, kBadUpdaterSettingsText},
      {"an unknown install mode", mode, kBadUpdaterSettingsText},
      {"not an object", Json::array(), kBadUpdaterSettingsText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto read = read_updater_config(row.settings);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, row.error);
  }
}

// ---- HTTP --------------------------------------------------------------------------------

TEST(HttpGet, ReportsEveryPieceWithTheAnnouncedSize) {
  for (const bool announce : {true, false}) {
    SCOPED_TRACE(announce ? "with Content-Length" : "chunked");
    TestReleaseServer releases({.port = 0, .announce_size = announce, .chunk_size = 1000});
    const std::string body(10000, 'x');
    write_file(releases.dir() / "setup.exe", body);
    std::size_t received = 0;
    int pieces = 0;
    HttpGetOptions options;
    // The callback sees the pieces in passing; the whole body is still returned at the end, and
    // both must come to 10000 bytes.
    options.on_chunk = [&](std::string_view chunk, std::optional<std::uint64_t> announced) {
      received += chunk.size();
      ++pieces;
      // Without Content-Length the total is unknown, and the callback is told so with an empty
      // optional instead of a 0 that could pass for a real size.
      EXPECT_EQ(announced, announce ? std::optional<std::uint64_t>(10000) : std::nullopt);
    };
    const auto got = http_get(releases.server().releases_url() + "setup.exe", options);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(*got, body);
    EXPECT_EQ(received, body.size());
    // How the bytes are grouped on arrival depends on the network, so the count is given a lower
    // bound and no exact value.
    EXPECT_GE(pieces, 1);
  }
}

TEST(HttpGet, FailuresAreCausesInPortuguese) {
  TestReleaseServer releases;
  // Twice the limit of 1000 bytes set below, which applies to that one row.
  write_file(releases.dir() / "big.json", std::string(2000, ' '));
  struct Row {
    const char* name;
    std::string url;
    HttpGetOptions options;
    std::string error;
  };
  HttpGetOptions small;
  small.max_bytes = 1000;
  // A reply with an error status counts as a failure too, although the transfer itself worked. The
  // other causes carry a number in brackets, which is part of the text compared.
  const Row rows[] = {
      {"a missing file", releases.server().releases_url() + "nada.json", {}, "O servidor respondeu 404."},
      {"nobody listening", testing::dead_endpoint(), {}, "Não foi possível conectar ao servidor. (7)"},
      {"a reserved name, never looked up", "https://account.quorvel.invalid/latest.json", {},
       "O endereço do servidor não foi encontrado. (6)"},
      {"another protocol", "file:///etc/hostname", {}, "O endereço do servidor é inválido. (1)"},
      {"too large", releases.server().releases_url() + "big.json", small, "A resposta do servidor é grande demais. (63)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto got = http_get(row.url, row.options);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, row.error);
  }
}

// ---- The updater ---------------------------------------------------------------------------

struct UpdaterOnPc {
  testing::TestMachine pc;
  // Both callbacks write here, which lets a test check their order and also that end_process did
  // not run.
  std::vector<std::string> steps;  // before_exit, end_process, in order

  explicit UpdaterOnPc(const Json& machine = Json::object()) : pc(testing::make_test_machine(machine)) {}

  // The callbacks keep a pointer to this object, so it must outlive the updater and stay where it
  // is; the tests declare it first for that reason.
  std::unique_ptr<Updater> build(const std::vector<std::string>& endpoints,
                                 const release::UpdateKey& key = testing::update_key()) {
    UpdaterSetup setup;
    setup.settings = testing::updater_settings(endpoints, key);
    // The baseline for the updater tests: 0.9.2 is an update, 0.9.1 and 0.9.0 are not.
    setup.running_version = "0.9.1";
    setup.shell = &pc->shell();
    setup.before_exit = [this] {
      // The number of installers started so far goes into the text, so "0 started" proves that
      // this callback ran before the start and not merely that it ran.
      steps.push_back("before_exit (" + std::to_string(pc->sim_shell().installers_started().size()) + " started)");
    };
    // Records the call instead of ending anything, so the test can go on and look at the state
    // left behind.
    setup.end_process = [this] { steps.push_back("end_process"); };
    auto updater = build_updater(std::move(setup));
    EXPECT_TRUE(updater) << updater.error().text;
    return std::move(*updater);
  }

  std::string temp() const { return *pc->env().temp_directory(); }
  // The installers' folders under the user's temporary folder.
  std::vector<std::string> update_paths() const {
    std::vector<std::string> out;
    // A folder that cannot be listed counts as empty, so update_folders gives 0 for it.
    for (const auto& entry : pc->files().list(temp()).value_or(std::vector<platform::DirEntry>{})) {
      if (entry.name.starts_with("quorvel-update-")) out.push_back(temp() + "\\" + entry.name);
    }
    return out;
  }
  std::size_t update_folders() const { return update_paths().size(); }
  // The size of the one installer file being written.
  std::uint64_t update_file_size() const {
    const auto folders = update_paths();
    // The fatal ASSERT macros need a function that returns void, hence the plain expectation with
    // a guard after it. The guard prevents an index into an empty list.
    EXPECT_EQ(folders.size(), 1u);
    if (folders.size() != 1) return 0;
    // A file that is not there yet counts as 0 bytes.
    return pc->files().metadata(folders[0] + "\\quorvel-setup.exe").value_or(platform::FileInfo{}).size;
  }
};

TEST(Updater, ChecksTheEndpointsInOrder) {
  TestReleaseServer primary;
  TestReleaseServer mirror;
  mirror.publish("0.9.2", testing::update_key(), {}, "Correções");
  // The server answers properly, but with a page instead of a manifest, as a site under
  // maintenance might.
  write_file(primary.dir() / "latest.json", "<html>manutenção</html>");
  UpdaterOnPc u;
  struct Row {
    const char* name;
    std::vector<std::string> endpoints;
    std::optional<std::string> error;  // none: the mirror's release
  };
  const std::string dead = testing::dead_endpoint();
  // Any failure, be it a dead server or an unreadable manifest, moves on to the next endpoint. If
  // none succeeds, the last one's cause is reported: with the missing file first and the dead
  // server second, the text speaks of the connection; with the dead server first, it speaks of the
  // manifest.
  const Row rows[] = {
      {"a dead primary, a live mirror", {dead, mirror.manifest_url()}, std::nullopt},
      {"an invalid manifest on the primary", {primary.manifest_url(), mirror.manifest_url()}, std::nullopt},
      {"both dead", {mirror.manifest_url() + ".gone", dead},
       "Não foi possível consultar as atualizações: Não foi possível conectar ao servidor. (7)"},
      {"only an invalid manifest", {dead, primary.manifest_url()},
       "Não foi possível consultar as atualizações: O manifesto de atualização é inválido."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto release = u.build(row.endpoints)->check();
    if (row.error) {
      ASSERT_FALSE(release);
      EXPECT_EQ(release.error().text, *row.error);
      continue;
    }
    ASSERT_TRUE(release) << release.error().text;
    // Two levels: the first says that the check worked, this one that there is a release to offer.
    ASSERT_TRUE(*release);
    EXPECT_EQ((*release)->version, "0.9.2");
    EXPECT_EQ((*release)->notes, "Correções");
  }
}

TEST(Updater, OffersOnlyANewerVersion) {
  UpdaterOnPc u;
  // 0.9.1-rc.1 comes before the running 0.9.1 and is not offered, while 0.9.2-beta.1 comes after
  // it and is, pre-release or not.
  for (const auto& [version, offered] : {std::pair{"0.9.0", false}, {"0.9.1", false}, {"0.9.1-rc.1", false},
                                         {"0.9.2-beta.1", true}, {"1.0.0", true}}) {
    SCOPED_TRACE(version);
    TestReleaseServer releases;
    releases.publish(version);
    const auto release = u.build({releases.manifest_url()})->check();
    ASSERT_TRUE(release) << release.error().text;
    // Having nothing newer is a successful check with an empty result, not an error.
    EXPECT_EQ(release->has_value(), offered);
  }
}

TEST(Updater, VerifiesTheDownloadAndRefusesAnOlderOne) {
  TestReleaseServer releases;
  const auto published = releases.publish("0.9.2");
  UpdaterOnPc u;
  auto updater = u.build({releases.manifest_url()});
  const auto checked = updater->check();
  ASSERT_TRUE(checked && *checked);
  // A copy, because the altered release below starts from it.
  const Release release = **checked;
  auto file = updater->download(release, {});
  ASSERT_TRUE(file) << file.error().text;
  EXPECT_EQ(content_of(**file), read_file(published.installer));
  // verify takes the file over. Its result is dropped here, which removes the file, so the later
  // calls have to download again.
  EXPECT_TRUE(updater->verify(release, std::move(*file)));

  // A manifest can say anything: the signature of an older release is still refused.
  Release older = release;
  older.version = "0.9.0";
  // The installer is intact and signed, so the refusal rests on 0.9.0 being below 0.9.1. The
  // message shows that the age is reported ahead of the mismatch with the signed name.
  const auto refused = updater->verify(older, std::move(*updater->download(release, {})));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text, "A versão oferecida (0.9.0) não é mais nova que a instalada (0.9.1).");
  // The same release and bytes, but an updater set up with a different public key.
  EXPECT_FALSE(
      u.build({releases.manifest_url()}, testing::other_update_key())->verify(release, std::move(*updater->download(release, {}))));
  // Four downloads were made by now; the accepted one was dropped as well, so nothing may remain.
  EXPECT_EQ(u.update_folders(), 0u) << "a refused download leaves no file behind";
}

// An old release's installer, signed for what it is, offered as something else.
TEST(Updater, TheSignatureMustNameTheVersionOffered) {
  const MinisignKey key = *read_minisign_key(testing::update_key().public_base64);
  const testing::TempDir dir;
  const std::string bytes = "MZ\x90\x00 instalador\n";
  write_file(dir.path() / "setup.exe", bytes);
  struct Row {
    const char* name;
    std::string comment;  // the signature's trusted comment
    std::string offered;  // the manifest's version
    bool accepted;
  };
  // The trusted comment must be "quorvel ", then the offered version, and nothing more. The
  // comparison is by text and not by precedence: build metadata is ignored when versions are
  // ordered, yet 0.9.2 and 0.9.2+build.7 do not match here.
  const Row rows[] = {
      {"the version offered", "quorvel 0.9.2", "0.9.2", true},
      {"with build metadata on both", "quorvel 0.9.2+build.7", "0.9.2+build.7", true},
      {"an old signed release offered as new", "quorvel 0.9.0", "9.9.9", false},
      {"a newer signed release offered as another", "quorvel 1.0.0", "0.9.2", false},
      {"a pre-release offered as its release", "quorvel 0.9.2-rc.1", "0.9.2", false},
      {"build metadata the signature lacks", "quorvel 0.9.2", "0.9.2+build.7", false},
      {"a comment with trailing text", "quorvel 0.9.2 (teste)", "0.9.2", false},
      {"a comment with a trailing blank", "quorvel 0.9.2 ", "0.9.2", false},
      {"a comment for another product", "outroapp 0.9.2", "0.9.2", false},
      {"the product's name in capitals", "Quorvel 0.9.2", "0.9.2", false},
      {"the version alone", "0.9.2", "0.9.2", false},
      {"minisign's own comment", "timestamp:1738411200\tfile:quorvel-0.9.2-setup.exe\thashed", "0.9.2", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Release release;
    // Every version offered in the table is above the 0.9.1 passed below, so the age check cannot
    // be the reason for a refusal.
    release.version = row.offered;
    release.url = "https://r.test/quorvel-setup.exe";
    // Signed anew for each row with the right key, so the signature itself holds and only the
    // comment's wording decides.
    release.signature = release::sign_file(testing::update_key(), dir.path() / "setup.exe", row.comment);
    auto file = std::make_unique<testing::MemoryInstallerFile>(bytes, 7);
    // Called directly, without server or updater, since the file can come from memory.
    const auto verified = verify_update(key, "0.9.1", release, std::move(file));
    if (row.accepted) {
      ASSERT_TRUE(verified) << verified.error().text;
      EXPECT_EQ(verified->version(), row.offered);
    } else {
      ASSERT_FALSE(verified);
      EXPECT_EQ(verified.error().text, "A assinatura não é da versão oferecida (" + row.offered + ").");
    }
  }
}

TEST(Updater, ADownloadThatCannotBeReadBackIsRefused) {
  const MinisignKey key = *read_minisign_key(testing::update_key().public_base64);
  const Signed file;
  Release release;
  release.version = "0.9.2";
  release.url = "https://r.test/quorvel-setup.exe";
  release.signature = file.signature;
  // Signature and version are good, so the failing read is the one thing that can stop the check.
  auto unreadable = std::make_unique<testing::MemoryInstallerFile>(file.bytes);
  unreadable->read_failure = platform::OsError{1117, "A solicitação não pôde ser executada devido a um erro de E/S do dispositivo.\r\n"};
  const auto verified = verify_update(key, "0.9.1", release, std::move(unreadable));
  ASSERT_FALSE(verified);
  // The system's message ends in a line break, which is cut off before the code is added in
  // brackets, so the text stays on one line.
  EXPECT_EQ(verified.error().text,
            "Não foi possível ler o instalador baixado: A solicitação não pôde ser executada devido a um erro de E/S do "
            "dispositivo. (1117)");
}

TEST(Updater, TheDownloadGoesToAFileAsItArrivesAndStopsAtItsLimit) {
  for (const bool announce : {true, false}) {
    SCOPED_TRACE(announce ? "with Content-Length" : "chunked");
    TestReleaseServer releases({.port = 0, .announce_size = announce, .chunk_size = 4096});
    // 300002 bytes against chunks of 4096, so the download has to arrive in more than one piece.
    const std::string installer = "MZ" + std::string(300000, '\x5a');
    releases.publish("0.9.2", testing::update_key(), installer);
    UpdaterOnPc u;
    auto updater = u.build({releases.manifest_url()});
    Release release = **updater->check();
    EXPECT_EQ(release.size, installer.size()) << "the release kit writes the size";

    // Each piece is in the file before the next one arrives.
    std::uint64_t received = 0;
    std::vector<std::uint64_t> on_disk;
    // Looks at the simulated disk from inside the download. The sizes agree only if a piece is
    // written before it is reported and is not held back in a buffer.
    auto file = updater->download(release, [&](std::size_t chunk, std::optional<std::uint64_t>) {
      received += chunk;
      on_disk.push_back(u.update_file_size());
      EXPECT_EQ(on_disk.back(), received);
    });
    ASSERT_TRUE(file) << file.error().text;
    EXPECT_GT(on_disk.size(), 1u);
    EXPECT_EQ(content_of(**file), installer);
    // Letting go of the file removes its folder as well.
    file->reset();
    EXPECT_EQ(u.update_folders(), 0u);

    // A manifest that gives a smaller size caps the download there.
    release.size = 100000;
    // The manifest now claims 100000 of the 300002 bytes. The cap must hold in both runs,
    // including the one where the server does not announce a size and the excess shows only while
    // the data comes in.
    const auto capped = updater->download(release, {});
    ASSERT_FALSE(capped);
    EXPECT_EQ(capped.error().text, "A resposta do servidor é grande demais. (63)");
    EXPECT_EQ(u.update_folders(), 0u) << "a download given up leaves no file behind";
  }
}

TEST(Updater, ADownloadWithNowhereToGoIsNotSaved) {
  TestReleaseServer releases;
  releases.publish("0.9.2");
  UpdaterOnPc u;
  // The environment still names the temporary folder, but it no longer exists.
  ASSERT_TRUE(u.pc->files().remove_dir(u.temp()));
  auto updater = u.build({releases.manifest_url()});
  // check needs no file and still works; the download is the first step to need the folder.
  const auto file = updater->download(**updater->check(), {});
  ASSERT_FALSE(file);
  // Only the start and the code are compared, which leaves the system's own wording in between
  // open.
  EXPECT_THAT(file.error().text, ::testing::StartsWith("Não foi possível salvar o instalador baixado: "));
  EXPECT_THAT(file.error().text, ::testing::EndsWith(" (3)"));
}

TEST(Updater, InstallStartsExactlyTheVerifiedBytesAfterTheBeforeExitAction) {
  TestReleaseServer releases;
  // The length is given because the text holds a zero byte, where a plain literal would end. With
  // the rest this makes 50004 bytes.
  const std::string installer = std::string("MZ\0\x01", 4) + std::string(50000, '\x7f');
  releases.publish("0.9.2", testing::update_key(), installer);
  UpdaterOnPc u;
  auto updater = u.build({releases.manifest_url()});
  const Release release = **updater->check();
  auto verified = updater->verify(release, std::move(*updater->download(release, {})));
  ASSERT_TRUE(verified) << verified.error().text;
  // install takes the verified download, not a path, so an unverified file cannot be handed to it
  // here.
  ASSERT_TRUE(updater->install(std::move(*verified)));

  // The application's clean-up comes first, while no installer is running yet, and the process
  // ends last.
  EXPECT_EQ(u.steps, (std::vector<std::string>{"before_exit (0 started)", "end_process"}));
  const auto started = u.pc->sim_shell().installers_started();
  ASSERT_EQ(started.size(), 1u);
  // The folder's name ends in 16 hexadecimal digits that the test cannot foretell, hence a
  // pattern.
  EXPECT_THAT(started[0].program, ::testing::MatchesRegex(R"(C:\\Users\\Jogador\\AppData\\Local\\Temp\\quorvel-update-[0-9a-f]{16}\\quorvel-setup\.exe)"));
  EXPECT_EQ(started[0].parameters, "/passive");
  // Read back after install: the file is still in place for the installer and holds the published
  // bytes.
  EXPECT_EQ(*u.pc->files().read(started[0].program), installer);
}

TEST(Updater, AnInstallerThatCannotStartLeavesTheProcessRunning) {
  TestReleaseServer releases;
  releases.publish("0.9.2");
  // Makes the simulated start fail with Windows error 5, access denied.
  UpdaterOnPc u(Json::parse(R"({"shell": {"fail": {"start_installer": 5}}})"));
  auto updater = u.build({releases.manifest_url()});
  const Release release = **updater->check();
  auto verified = updater->verify(release, std::move(*updater->download(release, {})));
  const Status installed = updater->install(std::move(*verified));
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().text, "O instalador não pôde ser iniciado: Acesso negado. (5)");
  // before_exit has already run when the start fails, so it must leave the application able to
  // carry on; end_process is not reached.
  EXPECT_EQ(u.steps, (std::vector<std::string>{"before_exit (0 started)"}));
  EXPECT_TRUE(u.pc->sim_shell().installers_started().empty());
  EXPECT_EQ(u.update_folders(), 0u) << "an installer that never ran leaves no file behind";
}

// What another program of the user does to the downloaded installer between its check and its
// start, through the simulated PC's own files: the start refuses, nothing runs, nothing stays.
TEST(Updater, AnInstallerChangedOrReplacedAfterItsCheckIsNotStarted) {
  const std::string installer = "MZ" + std::string(20000, '\x33');
  struct Row {
    const char* name;
    // Gets the real path on the machine running the test, so it can act with ordinary file calls
    // behind the updater's back.
    std::function<void(const std::filesystem::path&)> meddle;
    std::string expected;
  };
  // The first change keeps the size: offset 100 goes from 0x33 to 0x34, so it takes a look at the
  // content to notice it. The last keeps the content: a rename puts another file with the same
  // bytes under the same name, so it takes a look at the file's identity.
  const Row rows[] = {
      {"a byte changed in the same file",
       [](const std::filesystem::path& host) {
         std::fstream f(host, std::ios::in | std::ios::out | std::ios::binary);
         f.seekp(100);
         f.put('\x34');
       },
       "O instalador não pôde ser iniciado: O instalador foi alterado depois de baixado. (1006)"},
      {"a byte added at the end",
       [](const std::filesystem::path& host) { std::ofstream(host, std::ios::binary | std::ios::app) << 'x'; },
       "O instalador não pôde ser iniciado: O instalador foi alterado depois de baixado. (1006)"},
      {"the file replaced by a copy of the same bytes",
       [](const std::filesystem::path& host) {
         const std::filesystem::path copy = host.string() + ".copia";
         std::filesystem::copy_file(host, copy);
         std::filesystem::rename(copy, host);
       },
       "O instalador não pôde ser iniciado: O arquivo do instalador foi trocado depois de baixado. (1006)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestReleaseServer releases;
    releases.publish("0.9.2", testing::update_key(), installer);
    UpdaterOnPc u;
    auto updater = u.build({releases.manifest_url()});
    const Release release = **updater->check();
    auto verified = updater->verify(release, std::move(*updater->download(release, {})));
    ASSERT_TRUE(verified) << verified.error().text;
    const auto folders = u.update_paths();
    ASSERT_EQ(folders.size(), 1u);
    // The timing is the point: verify has succeeded and install has not begun.
    row.meddle(*u.pc->sim_files().host_path(folders[0] + "\\quorvel-setup.exe"));

    const Status installed = updater->install(std::move(*verified));
    ASSERT_FALSE(installed);
    // Two different texts, so a changed content and a swapped file are told apart even though both
    // end in 1006.
    EXPECT_EQ(installed.error().text, row.expected);
    EXPECT_TRUE(u.pc->sim_shell().installers_started().empty());
    EXPECT_EQ(u.steps, (std::vector<std::string>{"before_exit (0 started)"})) << "the process carries on";
    EXPECT_EQ(u.update_folders(), 0u) << "an installer that never ran leaves no file behind";
  }
}

// A per-machine installer asks for administrator rights in its manifest: Windows refuses its
// plain start with ERROR_ELEVATION_REQUIRED, and only the shell's "runas" raises the prompt.
TEST(Updater, AnInstallerThatAsksForAdministratorRightsStartsThroughTheConsentPrompt) {
  struct Row {
    const char* name;
    const char* elevation;
    // What must have been started by the end: one entry if the prompt is accepted, none if it is
    // refused.
    std::vector<platform::sim::StartedInstaller> started;  // program left empty: any
    std::string error;  // empty: installed
  };
  const Row rows[] = {
      {"the prompt accepted", "accept", {{"", "/passive", true}}, ""},
      {"the prompt refused", "decline", {}, "O instalador não pôde ser iniciado: A operação foi cancelada pelo usuário. (1223)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestReleaseServer releases;
    releases.publish("0.9.2");
    // Both rows fail the plain start with 740, which is ERROR_ELEVATION_REQUIRED; the simulated
    // user's answer is what differs. Unlike error 5 above, 740 leads to a second attempt.
    UpdaterOnPc u(Json{{"shell", {{"fail", {{"start_installer", 740}}}}}, {"user", {{"elevation", row.elevation}}}});
    auto updater = u.build({releases.manifest_url()});
    const Release release = **updater->check();
    auto verified = updater->verify(release, std::move(*updater->download(release, {})));
    ASSERT_TRUE(verified) << verified.error().text;
    const Status installed = updater->install(std::move(*verified));
    auto started = u.pc->sim_shell().installers_started();
    // The path holds random digits, so it is emptied before the comparison with the table.
    for (auto& s : started) s.program.clear();
    EXPECT_EQ(started, row.started);
    if (row.error.empty()) {
      ASSERT_TRUE(installed) << installed.error().text;
      EXPECT_EQ(u.steps, (std::vector<std::string>{"before_exit (0 started)", "end_process"}));
      // The opposite of the refused case: here the file has to survive install, because the
      // installer that was started runs from it.
      EXPECT_EQ(u.update_folders(), 1u) << "the installer's file stays for it";
    } else {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error().text, row.error);
      // Refusing the prompt is treated like a failed start: end_process is not called and the
      // download is removed.
      EXPECT_EQ(u.steps, (std::vector<std::string>{"before_exit (0 started)"})) << "the process carries on";
      EXPECT_EQ(u.update_folders(), 0u) << "nothing is left half-done";
    }
  }
}

}  // namespace
}  // namespace quorvel::shell
