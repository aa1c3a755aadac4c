/*
 * Runs the file calls of machine_ against real entries in a scratch folder: writing, reading,
 * renaming, listing, attributes and deletion. Tests build full paths with at() and read results
 * back with content(), so an outcome is judged by what is on disk as well as by the returned
 * value. Failures are checked by exact Windows error code where callers could tell the cases
 * apart, and by is_missing() where absence is all that matters. Within a test the steps build on
 * each other, since later calls expect the files that earlier ones left.
 */
#include <functional>
#include <string>
#include <vector>

#include "contract/contract_pc.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;

class FilesContract : public Contract {
 protected:
  // The tests count on this folder starting out empty: create_new fails on a leftover of the same
  // name, and listings are compared by exact size.
  std::string dir_ = pc_->scratch_dir();
  Files& files_ = machine_.files();

  [[nodiscard]] std::string at(const std::string& name) const { return dir_ + "\\" + name; }
  // A failed read comes back as its error text in angle brackets, so a comparison fails showing
  // the reason instead of dereferencing a result that holds no value.
  [[nodiscard]] std::string content(const std::string& name) {
    auto text = files_.read(at(name));
    return text ? *text : "<" + text.error().text() + ">";
  }
};

TEST_F(FilesContract, EachWriteModeCreatesReplacesOrAppendsAsItsNameSays) {
  ASSERT_TRUE(files_.write(at("a.txt"), "um", WriteMode::create_new));
  // The refused write must leave the first content alone, which the next line checks.
  EXPECT_EQ(files_.write(at("a.txt"), "dois", WriteMode::create_new).error().code, win::ERROR_FILE_EXISTS);
  EXPECT_EQ(content("a.txt"), "um");
  ASSERT_TRUE(files_.write(at("a.txt"), "três", WriteMode::create_or_truncate, true));
  EXPECT_EQ(content("a.txt"), "três");
  // The new text is shorter than the old, so bytes left over from "três" would show if the file
  // were overwritten without being cut.
  ASSERT_TRUE(files_.write(at("a.txt"), "4", WriteMode::truncate_existing));
  EXPECT_EQ(content("a.txt"), "4");
  EXPECT_EQ(files_.write(at("falta.txt"), "x", WriteMode::truncate_existing).error().code, win::ERROR_FILE_NOT_FOUND);
  // The first append has to create the file, and the second has to add at its end.
  ASSERT_TRUE(files_.write(at("log.txt"), "a", WriteMode::append));
  ASSERT_TRUE(files_.write(at("log.txt"), "b", WriteMode::append));
  EXPECT_EQ(content("log.txt"), "ab");
  // The length is given because the text starts with a NUL, where a plain C string would end. The
  // bytes also reveal any newline translation or text conversion on the way.
  const std::string binary("\0\r\n\xFF", 4);
  ASSERT_TRUE(files_.write(at("bin"), binary, WriteMode::create_or_truncate));
  EXPECT_EQ(content("bin"), binary);
}

TEST_F(FilesContract, AMissingFileOrFolderIsReportedAsMissing) {
  const auto file = files_.read(at("falta.txt"));
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error().code, win::ERROR_FILE_NOT_FOUND);
  // Here the folder itself is missing, which Windows reports with a different code from a missing
  // file in an existing folder.
  const auto deeper = files_.read(at("pasta\\falta.txt"));
  ASSERT_FALSE(deeper);
  EXPECT_EQ(deeper.error().code, win::ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(is_missing(files_.metadata(at("falta")).error()));
  EXPECT_TRUE(is_missing(files_.remove_file(at("falta")).error()));
  EXPECT_FALSE(files_.read(at("falta.txt")).error().message.empty());
}

TEST_F(FilesContract, ARenameReplacesTheFileAtItsDestinationWhole) {
  ASSERT_TRUE(files_.write(at("estado.json"), "velho", WriteMode::create_new));
  ASSERT_TRUE(files_.write(at("estado.tmp"), "novo", WriteMode::create_new));
  ASSERT_TRUE(files_.rename(at("estado.tmp"), at("estado.json")));
  EXPECT_EQ(content("estado.json"), "novo");
  EXPECT_TRUE(is_missing(files_.metadata(at("estado.tmp")).error()));
  // The first rename used up the source, so repeating it must report it as missing.
  EXPECT_TRUE(is_missing(files_.rename(at("estado.tmp"), at("estado.json")).error()));
  // The destination's own name may differ in case from what it is renamed to.
  ASSERT_TRUE(files_.write(at("b.tmp"), "terceiro", WriteMode::create_new));
  ASSERT_TRUE(files_.rename(at("b.tmp"), at("ESTADO.JSON")));
  EXPECT_EQ(content("estado.json"), "terceiro");
  const auto listed = files_.list(dir_);
  ASSERT_TRUE(listed);
  // One entry means the differently cased name replaced the file instead of landing beside it.
  EXPECT_EQ(listed->size(), 1u);
}

TEST_F(FilesContract, AListingIsSortedIgnoringCaseWithEachEntrysOwnMetadata) {
  ASSERT_TRUE(files_.create_dir(at("Pasta")));
  // Created out of order, so the sorted result has to come from the listing.
  for (const char* name : {"b.txt", "A.txt", "José.txt", "c"}) {
    ASSERT_TRUE(files_.write(at(name), "12345", WriteMode::create_new)) << name;
  }
  const auto entries = files_.list(dir_);
  ASSERT_TRUE(entries) << entries.error().text();
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name);
  // Plain byte order would put "José.txt" and "Pasta" ahead of "b.txt", because capitals sort
  // before small letters.
  EXPECT_EQ(names, (std::vector<std::string>{"A.txt", "b.txt", "c", "José.txt", "Pasta"}));
  // Given the order above, the front is the five-byte A.txt and the back is the folder, which
  // reports size 0.
  EXPECT_EQ(entries->front().info.size, 5u);
  EXPECT_FALSE(entries->front().info.is_directory());
  EXPECT_TRUE(entries->back().info.is_directory());
  EXPECT_EQ(entries->back().info.size, 0u);
  EXPECT_EQ(files_.list(at("b.txt")).error().code, win::ERROR_DIRECTORY);
  EXPECT_TRUE(files_.list(at("Pasta"))->empty());
  // The file was written as "José.txt", so this finds it through a name in another case.
  EXPECT_EQ(content("josé.txt"), "12345");
}

TEST_F(FilesContract, TheTailOfAFileIsItsLastBytes) {
  ASSERT_TRUE(files_.write(at("log"), "0123456789", WriteMode::create_new));
  // Of ten bytes, the last four start at offset 6. Asking for more than the file holds gives all
  // of it, and asking for none gives an empty success.
  EXPECT_EQ(*files_.read_tail(at("log"), 4), "6789");
  EXPECT_EQ(*files_.read_tail(at("log"), 100), "0123456789");
  EXPECT_EQ(*files_.read_tail(at("log"), 0), "");
  EXPECT_TRUE(is_missing(files_.read_tail(at("falta"), 4).error()));
}

TEST_F(FilesContract, FoldersAreMadeOneOrAllLevelsAtATimeAndRemovedOnlyWhenEmpty) {
  // create_dir makes a single level, so a missing parent is an error; create_dir_all fills in
  // every level.
  EXPECT_EQ(files_.create_dir(at("a\\b")).error().code, win::ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(files_.create_dir_all(at("a\\b\\c")));
  ASSERT_TRUE(files_.create_dir_all(at("a\\b\\c")));  // an existing folder is success
  // Unlike create_dir_all, create_dir treats an existing folder as a failure.
  EXPECT_EQ(files_.create_dir(at("a")).error().code, win::ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(files_.metadata(at("a\\b\\c"))->is_directory());
  // "a" still holds "b", so nothing is removed; there is no recursive deletion here.
  EXPECT_EQ(files_.remove_dir(at("a")).error().code, win::ERROR_DIR_NOT_EMPTY);
  ASSERT_TRUE(files_.remove_dir(at("a\\b\\c")));
  EXPECT_TRUE(is_missing(files_.metadata(at("a\\b\\c")).error()));
}

TEST_F(FilesContract, AReadOnlyFlagIsKeptAndCleared) {
  ASSERT_TRUE(files_.write(at("config.ini"), "x=1", WriteMode::create_new));
  ASSERT_TRUE(files_.set_attributes(at("config.ini"), file_attr::READONLY | file_attr::HIDDEN));
  EXPECT_TRUE(files_.metadata(at("config.ini"))->is_read_only());
  // It is the only entry, so front() is this file; the listing must carry the same flags as
  // metadata().
  EXPECT_TRUE(files_.list(dir_)->front().info.is_read_only());
  // NORMAL stands for no other attribute, so setting it clears both flags at once.
  ASSERT_TRUE(files_.set_attributes(at("config.ini"), file_attr::NORMAL));
  EXPECT_FALSE(files_.metadata(at("config.ini"))->is_read_only());
}

TEST_F(FilesContract, AReadOnlyFileCanBeReadButNeitherWrittenNorDeletedUntilTheFlagGoes) {
  if (!pc_->honours_read_only()) GTEST_SKIP() << "Wine run by root lets root write a read-only file";
  ASSERT_TRUE(files_.write(at("config.ini"), "x=1", WriteMode::create_new));
  ASSERT_TRUE(files_.set_attributes(at("config.ini"), file_attr::READONLY));
  EXPECT_EQ(files_.write(at("config.ini"), "x=2", WriteMode::create_or_truncate).error().code, win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(files_.remove_file(at("config.ini")).error().code, win::ERROR_ACCESS_DENIED);
  // Neither refused call may have touched the content.
  EXPECT_EQ(content("config.ini"), "x=1");
  ASSERT_TRUE(files_.set_attributes(at("config.ini"), file_attr::NORMAL));
  EXPECT_FALSE(files_.metadata(at("config.ini"))->is_read_only());
  ASSERT_TRUE(files_.remove_file(at("config.ini")));
}

// A game's hidden or system configuration file is rewritten in place like any other: Windows
// refuses CREATE_ALWAYS over such a file unless the same flags are asked for.
TEST_F(FilesContract, OverwritingAHiddenOrSystemFileKeepsItsFlags) {
  // Used as a mask when reading back, because Windows may set others, such as the archive flag, on
  // a written file.
  const std::uint32_t kept = file_attr::HIDDEN | file_attr::SYSTEM;
  for (const std::uint32_t flags : {file_attr::HIDDEN, file_attr::SYSTEM, kept}) {
    SCOPED_TRACE(flags);
    ASSERT_TRUE(files_.write(at("config.ini"), "x=1", WriteMode::create_new));
    ASSERT_TRUE(files_.set_attributes(at("config.ini"), flags));
    const auto replaced = files_.write(at("config.ini"), "x=2", WriteMode::create_or_truncate);
    ASSERT_TRUE(replaced) << replaced.error().text();
    EXPECT_EQ(content("config.ini"), "x=2");
    EXPECT_EQ(files_.metadata(at("config.ini"))->attributes & kept, flags);
    // Both modes that empty an existing file are tried, each followed by its own check of content
    // and flags.
    const auto truncated = files_.write(at("config.ini"), "x=3", WriteMode::truncate_existing);
    ASSERT_TRUE(truncated) << truncated.error().text();
    EXPECT_EQ(content("config.ini"), "x=3");
    EXPECT_EQ(files_.metadata(at("config.ini"))->attributes & kept, flags);
    // The file is removed so that create_new at the start of the next round finds nothing in its
    // way.
    ASSERT_TRUE(files_.set_attributes(at("config.ini"), file_attr::NORMAL));
    ASSERT_TRUE(files_.remove_file(at("config.ini")));
  }
}

// Deep folders (a game's, a Temp tree) pass the 260 characters that Windows' file calls stop
// at unless a path is verbatim: every call on a path of 300 characters and more.
TEST_F(FilesContract, APathOfThreeHundredCharactersGoesThroughEveryCall) {
  std::string deep = dir_;
  std::vector<std::string> folders;
  // Each round adds 49 characters while i has one digit. A 60-character scratch path becomes 305
  // after five rounds, and every single name stays well under the 255 Windows allows.
  for (int i = 0; deep.size() < 300; ++i) {
    deep += "\\pasta-" + std::to_string(i) + "-" + std::string(40, 'x');
    folders.push_back(deep);
  }
  const std::string file = deep + "\\Configurações do jogo.ini";
  ASSERT_GE(file.size(), 300u);
  // Needs at least two rounds above, which holds while dir_ is no longer than 250 characters.
  // Leaving the last level out lets create_dir be tried on a long path too.
  const std::string parent = folders[folders.size() - 2];
  ASSERT_TRUE(files_.create_dir_all(parent));
  ASSERT_TRUE(files_.create_dir(deep));
  ASSERT_TRUE(files_.write(file + ".tmp", "novo", WriteMode::create_new));
  ASSERT_TRUE(files_.write(file, "velho", WriteMode::create_or_truncate));
  // The file holds "velho" until the rename puts "novo" in its place, and the append makes it
  // "novo!", five bytes.
  ASSERT_TRUE(files_.write(file, "velho", WriteMode::truncate_existing));
  ASSERT_TRUE(files_.rename(file + ".tmp", file));
  ASSERT_TRUE(files_.write(file, "!", WriteMode::append, true));
  EXPECT_EQ(*files_.read(file), "novo!");
  EXPECT_EQ(*files_.read_tail(file, 1), "!");
  EXPECT_EQ(files_.metadata(file)->size, 5u);
  EXPECT_EQ(files_.link_metadata(file)->size, 5u);
  EXPECT_TRUE(files_.metadata(deep)->is_directory());
  ASSERT_TRUE(files_.set_attributes(file, file_attr::HIDDEN));
  const auto listed = files_.list(deep);
  ASSERT_TRUE(listed) << listed.error().text();
  // The .tmp name must be gone after the rename, leaving one entry.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().name, "Configurações do jogo.ini");
  EXPECT_EQ(listed->front().info.attributes & file_attr::HIDDEN, file_attr::HIDDEN);
  ASSERT_TRUE(files_.set_attributes(file, file_attr::NORMAL));
  ASSERT_TRUE(files_.remove_file(file));
  EXPECT_TRUE(is_missing(files_.metadata(file).error()));
  // Deepest first, because remove_dir takes only an empty folder.
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) ASSERT_TRUE(files_.remove_dir(*folder));
  EXPECT_TRUE(files_.list(dir_)->empty());
}

// A deletion through the handle that checked the entry: only below the folder given, of the kind
// asked, when its metadata is wanted; a read-only file only when asked to clear the flag.
TEST_F(FilesContract, ADeletionWithinAFolderDeletesOnlyWhatItsChecksAccept) {
  // "limpa" is the folder deletions are confined to, with a nested file and a read-only one;
  // "fora" lies beside it and must survive to the end.
  ASSERT_TRUE(files_.create_dir_all(at("limpa\\sub")));
  ASSERT_TRUE(files_.create_dir(at("fora")));
  ASSERT_TRUE(files_.write(at("limpa\\sub\\velho.tmp"), "x", WriteMode::create_new));
  ASSERT_TRUE(files_.write(at("fora\\alheio.txt"), "y", WriteMode::create_new));
  ASSERT_TRUE(files_.write(at("limpa\\preso.tmp"), "z", WriteMode::create_new));
  ASSERT_TRUE(files_.set_attributes(at("limpa\\preso.tmp"), file_attr::READONLY));
  const std::string within = at("limpa");
  // An empty `wanted` sets no condition on the metadata, as the deletions further down show.
  const auto removal = [&](bool directory, bool clear_read_only, std::function<bool(const FileInfo&)> wanted) {
    Removal r;
    r.within = within;
    r.directory = directory;
    r.clear_read_only = clear_read_only;
    r.wanted = std::move(wanted);
    return r;
  };
  // Kept, nothing changed.
  EXPECT_EQ(files_.remove_within(at("fora\\alheio.txt"), removal(false, false, {})), false) << "outside the folder";
  // The text begins with the permitted folder but resolves to "fora\alheio.txt", so comparing path
  // prefixes as written would not be enough.
  EXPECT_EQ(files_.remove_within(at("limpa\\sub\\..\\..\\fora\\alheio.txt"), removal(false, false, {})), false)
      << "outside, by dot-dot";
  // A result of false means the call worked and kept the entry; an error is a separate outcome,
  // checked further down.
  EXPECT_EQ(files_.remove_within(at("limpa\\sub"), removal(false, false, {})), false) << "a folder taken for a file";
  EXPECT_EQ(files_.remove_within(at("limpa\\sub\\velho.tmp"), removal(true, false, {})), false) << "a file taken for a folder";
  EXPECT_EQ(files_.remove_within(at("limpa"), removal(true, false, {})), false) << "the folder itself";
  // Records that the predicate ran, since a false from some earlier check would look the same.
  bool asked = false;
  EXPECT_EQ(files_.remove_within(at("limpa\\sub\\velho.tmp"), removal(false, false, [&](const FileInfo& info) {
              asked = true;
              EXPECT_EQ(info.size, 1u);
              return false;
            })),
            false)
      << "not wanted";
  EXPECT_TRUE(asked);
  EXPECT_EQ(content("fora\\alheio.txt"), "y");
  EXPECT_EQ(content("limpa\\sub\\velho.tmp"), "x");
  // Failures.
  EXPECT_TRUE(is_missing(files_.remove_within(at("limpa\\falta.tmp"), removal(false, false, {})).error()));
  EXPECT_EQ(files_.remove_within(at("limpa\\preso.tmp"), removal(false, false, {})).error().code, win::ERROR_ACCESS_DENIED);
  // The failed deletion must not have cleared the flag on its way.
  EXPECT_TRUE(files_.metadata(at("limpa\\preso.tmp"))->is_read_only());
  // The folder still holds velho.tmp, so this fails now and succeeds below once the file is gone.
  EXPECT_EQ(files_.remove_within(at("limpa\\sub"), removal(true, false, {})).error().code, win::ERROR_DIR_NOT_EMPTY);
  // Deleted.
  EXPECT_EQ(files_.remove_within(at("limpa\\preso.tmp"), removal(false, true, {})), true);
  EXPECT_EQ(files_.remove_within(at("limpa\\sub\\velho.tmp"), removal(false, false, [](const FileInfo&) { return true; })),
            true);
  EXPECT_EQ(files_.remove_within(at("limpa\\sub"), removal(true, false, {})), true);
  // The confining folder itself remains and is empty.
  EXPECT_EQ(files_.list(within)->size(), 0u);
  EXPECT_EQ(content("fora\\alheio.txt"), "y");
}

TEST_F(FilesContract, AFilesTimesAreThoseOfItsLastWrite) {
  // Taken before the write, so the file's time is compared with a clock reading from just before
  // it.
  const auto before = unix_millis(machine_.clock().now());
  ASSERT_TRUE(files_.write(at("t"), "x", WriteMode::create_new));
  const auto info = files_.metadata(at("t"));
  ASSERT_TRUE(info);
  // File times may be coarser than the clock: allow a few seconds either way.
  EXPECT_NEAR(static_cast<double>(info->modified_ms), static_cast<double>(before), 5000.0);
  // An ordinary file has no reparse tag, and asking about the link itself gives the same size as
  // following it.
  EXPECT_EQ(info->reparse_tag, 0u);
  EXPECT_FALSE(info->is_reparse_point());
  EXPECT_EQ(files_.link_metadata(at("t"))->size, 1u);
}

}  // namespace
}  // namespace quorvel::testing
