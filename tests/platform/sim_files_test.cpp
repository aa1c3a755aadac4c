/*
 * Checks the simulated file system against Windows' rules for names, write modes, attributes,
 * renames, links and verbatim paths, and against power cuts. The tests seed a disk from JSON, act
 * through `Files`, and compare contents, listings and error codes. Changes run in steps that
 * `sim_files()` can watch with a hook or stop with a power cut. While the power is off the calls
 * fail with 21, so a test has to restore it before looking at what the disk kept.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "support/test_machine.hpp"

namespace quorvel::platform {
namespace {

using testing::make_test_machine;

// Keeps the order of the listing, so that comparing the result also checks the sorting.
std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(SimFiles, NamesIgnoreCaseAndListingsAreSorted) {
  // `C:\Jogos` is not listed as an entry of its own; it comes into being as the parent of the
  // seeded files.
  auto pc = make_test_machine({{"files",
                                {{"C:\\Jogos\\zeta.txt", "z"},
                                 {"C:\\Jogos\\Alfa.txt", "a"},
                                 {"C:\\Jogos\\beta\\", {{"dir", true}}}}}});
  Files& files = pc->files();
  EXPECT_EQ(*files.read("c:/JOGOS/ALFA.TXT"), "a");
  EXPECT_EQ(names(*files.list("C:\\jogos")), (std::vector<std::string>{"Alfa.txt", "beta", "zeta.txt"}));
  EXPECT_TRUE(files.metadata("C:\\Jogos\\beta")->is_directory());
  EXPECT_EQ(files.list("C:\\Jogos\\zeta.txt").error().code, win::ERROR_DIRECTORY);
  // Creating in an existing folder keeps the folder's case and the new name's.
  ASSERT_TRUE(files.write("C:\\JOGOS\\Novo.CFG", "x", WriteMode::create_new));
  // Sorting ignores case: Alfa.txt, beta, Novo.CFG, zeta.txt. By plain byte order the capital N
  // would come before beta, and index 2 would hold another name.
  EXPECT_EQ(names(*files.list("C:\\Jogos")).at(2), "Novo.CFG");
}

TEST(SimFiles, WriteModesAndTheirErrors) {
  auto pc = make_test_machine({{"files", {{"C:\\d\\a.txt", "um"}}}});
  Files& files = pc->files();
  // Turns success into 0, so that a write that unexpectedly works shows up as a wrong code instead
  // of an access to a missing error.
  const auto code = [](const OsStatus& s) { return s ? 0u : s.error().code; };
  // A wrong file name and a wrong folder give different codes: a missing file in an existing
  // folder is "file not found", a missing folder or drive is "path not found". Writing to a folder
  // as if it were a file is refused as access denied, and a path without a drive is an invalid
  // name.
  EXPECT_EQ(code(files.write("C:\\d\\a.txt", "x", WriteMode::create_new)), win::ERROR_FILE_EXISTS);
  EXPECT_EQ(code(files.write("C:\\d\\b.txt", "x", WriteMode::truncate_existing)), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code(files.write("C:\\falta\\b.txt", "x", WriteMode::create_or_truncate)), win::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(code(files.write("C:\\d", "x", WriteMode::create_or_truncate)), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(code(files.write("Q:\\x.txt", "x", WriteMode::create_or_truncate)), win::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(code(files.write("relativo.txt", "x", WriteMode::create_or_truncate)), win::ERROR_INVALID_NAME);
  ASSERT_TRUE(files.write("C:\\d\\a.txt", " dois", WriteMode::append));
  EXPECT_EQ(*files.read("C:\\d\\a.txt"), "um dois");
  // The last argument asks for a flush; the content seen by a later read is replaced just as it is
  // without one.
  ASSERT_TRUE(files.write("C:\\d\\a.txt", "três", WriteMode::truncate_existing, true));
  EXPECT_EQ(*files.read("C:\\d\\a.txt"), "três");
  EXPECT_EQ(files.read("C:\\d\\nada.txt").error().text(), "O sistema não pode encontrar o arquivo especificado. (2)");
}

TEST(SimFiles, ReadOnlyFilesRefuseChangeUntilTheAttributeIsCleared) {
  auto pc = make_test_machine({{"files", {{"C:\\d\\ro.ini", {{"text", "k=1"}, {"attributes", {"readonly", "hidden"}}}}}}});
  Files& files = pc->files();
  // The attributes are compared as a whole, so an additional bit such as the archive one would
  // fail the check.
  const auto info = files.metadata("C:\\d\\ro.ini");
  EXPECT_EQ(info->attributes, file_attr::READONLY | file_attr::HIDDEN);
  EXPECT_EQ(files.write("C:\\d\\ro.ini", "k=2", WriteMode::create_or_truncate).error().text(), "Acesso negado. (5)");
  EXPECT_EQ(files.remove_file("C:\\d\\ro.ini").error().code, win::ERROR_ACCESS_DENIED);
  ASSERT_TRUE(files.write("C:\\d\\outro.ini", "k=3", WriteMode::create_new));
  // A read-only file is also protected from being replaced. The refused rename leaves its source
  // in place, which the second attempt below relies on.
  EXPECT_EQ(files.rename("C:\\d\\outro.ini", "C:\\d\\ro.ini").error().code, win::ERROR_ACCESS_DENIED);
  ASSERT_TRUE(files.set_attributes("C:\\d\\ro.ini", file_attr::NORMAL));
  EXPECT_EQ(files.metadata("C:\\d\\ro.ini")->attributes, file_attr::NORMAL);
  ASSERT_TRUE(files.rename("C:\\d\\outro.ini", "C:\\d\\ro.ini"));
  EXPECT_EQ(*files.read("C:\\d\\ro.ini"), "k=3");
  EXPECT_FALSE(files.metadata("C:\\d\\outro.ini"));
}

TEST(SimFiles, RenameCarriesAttributesAndInjectedFailuresStayOnTheirPath) {
  auto pc = make_test_machine({{"files",
                                {{"C:\\s\\quorvel-state.tmp", {{"text", "novo"}, {"attributes", {"hidden"}}}},
                                 {"C:\\s\\preso.tmp", {{"text", "x"}, {"fail", {{"write", 32}}}}}}}});
  Files& files = pc->files();
  ASSERT_TRUE(files.rename("C:\\s\\quorvel-state.tmp", "C:\\s\\quorvel-state.json"));
  EXPECT_EQ(files.metadata("C:\\s\\quorvel-state.json")->attributes, file_attr::HIDDEN);
  // The failure is set for writes to this one path. Reading it still works and shows the old
  // content, so the refused write had not truncated the file.
  EXPECT_EQ(files.write("C:\\s\\preso.tmp", "y", WriteMode::create_or_truncate).error().text(),
            "O arquivo já está sendo usado por outro processo. (32)");
  EXPECT_EQ(*files.read("C:\\s\\preso.tmp"), "x");
  // Case-only renames work, as on Windows.
  ASSERT_TRUE(files.rename("C:\\s\\quorvel-state.json", "C:\\s\\QUORVEL-STATE.JSON"));
  // Ignoring case, preso.tmp sorts before the Q, which puts the renamed file at index 1; byte
  // order would put it at 0.
  EXPECT_EQ(files.list("C:\\s")->at(1).name, "QUORVEL-STATE.JSON");
}

// A replacing rename onto a name spelled in another case leaves one file, the new one, under
// the name given, as Windows keeps the name of the file moved in.
TEST(SimFiles, RenameOntoANameInAnotherCaseReplacesIt) {
  auto pc = make_test_machine({{"files", {{"C:\\s\\Estado.json", "velho"}, {"C:\\s\\estado.tmp", "novo"}}}});
  Files& files = pc->files();
  std::vector<std::string> seen;
  // The hook runs inside the rename, after each of its steps, and reads the target as another
  // program could at that moment. Reading is not a step itself, so the hook does not set itself
  // off and `seen` ends with two entries.
  pc->sim_files().set_step_hook([&] { seen.push_back(files.read("C:\\s\\ESTADO.JSON").value_or("<missing>")); });
  ASSERT_TRUE(files.rename("C:\\s\\estado.tmp", "C:\\s\\estado.json"));
  EXPECT_EQ(names(*files.list("C:\\s")), std::vector<std::string>{"estado.json"});
  EXPECT_EQ(*files.read("C:\\s\\Estado.json"), "novo");
  // Between the two steps either file may answer, but one always does.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], "<missing>");
  // After the last step the new content has to be in place, whereas after the first one either
  // content is accepted.
  EXPECT_EQ(seen[1], "novo");
}

// What a power cut leaves of each kind of change: bytes that were flushed, and names, stay;
// bytes that were not vanish, wherever a rename has taken their file.
TEST(SimFiles, APowerCutLosesEveryByteNotYetFlushed) {
  // One case: a change made to a fresh disk, then the content expected once the power has been cut
  // and is back. Paths not named in `left` are not checked.
  struct Row {
    const char* name;
    std::function<void(Files&)> before_the_cut;
    std::map<std::string, std::string> left;  // path -> content, "<missing>" when it is gone
  };
  // The lambda returns nothing because ASSERT_TRUE leaves with a plain return. A failed write
  // therefore ends the lambda and marks the test as failed, while the row carries on.
  const auto write = [](Files& files, const char* path, const char* bytes, WriteMode mode, bool flush) {
    ASSERT_TRUE(files.write(path, bytes, mode, flush));
  };
  const Row rows[] = {
      {"a seeded file was on the disk before anything ran", [](Files&) {}, {{"C:\\d\\semente.txt", "semente"}}},
      {"a new file never flushed is left empty",
       [&](Files& f) { write(f, "C:\\d\\a.txt", "abc", WriteMode::create_new, false); },
       {{"C:\\d\\a.txt", ""}}},
      {"a flushed write stays", [&](Files& f) { write(f, "C:\\d\\a.txt", "abc", WriteMode::create_new, true); },
       {{"C:\\d\\a.txt", "abc"}}},
      {"an append not flushed loses only what it added",
       [&](Files& f) {
         // The flush puts "abc" on the disk. "def" and "ghi" are appended without one, so the file
         // falls back from "abcdefghi" to "abc".
         write(f, "C:\\d\\a.txt", "abc", WriteMode::create_new, true);
         write(f, "C:\\d\\a.txt", "def", WriteMode::append, false);
         write(f, "C:\\d\\a.txt", "ghi", WriteMode::append, false);
       },
       {{"C:\\d\\a.txt", "abc"}}},
      {"a flushed file truncated and written again without a flush is left empty",
       [&](Files& f) { write(f, "C:\\d\\semente.txt", "novo", WriteMode::truncate_existing, false); },
       {{"C:\\d\\semente.txt", ""}}},
      {"a later flush keeps what came before it",
       [&](Files& f) {
         // The flush covers the file and not just the bytes of its own write, so "abc" from the
         // earlier call is kept along with "def".
         write(f, "C:\\d\\a.txt", "abc", WriteMode::create_new, false);
         write(f, "C:\\d\\a.txt", "def", WriteMode::append, true);
       },
       {{"C:\\d\\a.txt", "abcdef"}}},
      {"a file never flushed and renamed over a flushed one leaves it empty",
       [&](Files& f) {
         // The unflushed state belongs to the file and moves with it to the new name. The old
         // "semente" is gone as well, since the rename itself survives the cut.
         write(f, "C:\\d\\novo.tmp", "novo", WriteMode::create_or_truncate, false);
         ASSERT_TRUE(f.rename("C:\\d\\novo.tmp", "C:\\d\\semente.txt"));
       },
       {{"C:\\d\\semente.txt", ""}, {"C:\\d\\novo.tmp", "<missing>"}}},
      {"a flushed file renamed over another stays whole",
       [&](Files& f) {
         write(f, "C:\\d\\novo.tmp", "novo", WriteMode::create_or_truncate, true);
         ASSERT_TRUE(f.rename("C:\\d\\novo.tmp", "C:\\d\\semente.txt"));
       },
       {{"C:\\d\\semente.txt", "novo"}}},
      {"the bytes a replaced file had not flushed go with it",
       [&](Files& f) {
         // If the unflushed state stayed with the path, the cut would empty a.txt although the
         // file moved there had been flushed. Renaming to A.TXT makes sure the state is also
         // cleared when the case differs.
         write(f, "C:\\d\\a.txt", "velho", WriteMode::create_new, false);
         write(f, "C:\\d\\novo.tmp", "novo", WriteMode::create_new, true);
         ASSERT_TRUE(f.rename("C:\\d\\novo.tmp", "C:\\d\\A.TXT"));
       },
       {{"C:\\d\\a.txt", "novo"}}},
      {"a renamed folder takes its files' unflushed bytes along",
       [&](Files& f) {
         // The state has to follow files whose own path was not named in the rename, only that of
         // their folder.
         write(f, "C:\\d\\sub\\a.txt", "abc", WriteMode::create_new, false);
         ASSERT_TRUE(f.rename("C:\\d\\sub", "C:\\d\\outra"));
       },
       {{"C:\\d\\outra\\a.txt", ""}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A new machine for each row keeps the files and unflushed bytes of one case out of the next.
    auto pc = make_test_machine({{"files", {{"C:\\d\\semente.txt", "semente"}, {"C:\\d\\sub\\", {{"dir", true}}}}}});
    Files& files = pc->files();
    row.before_the_cut(files);
    // Zero steps cuts the power at once, after the row's changes are complete. It has to be
    // restored before the reads, which would otherwise fail and be taken for missing files.
    pc->sim_files().cut_power_after(0);
    pc->sim_files().restore_power();
    for (const auto& [path, content] : row.left) {
      SCOPED_TRACE(path);
      EXPECT_EQ(files.read(path).value_or("<missing>"), content);
    }
  }
}

// The cut comes at the chosen change of a write and stops it there: the disk is as that point
// left it, and nothing changes until the power is back.
TEST(SimFiles, APowerCutStopsTheCallUnderWayAndEveryLaterOne) {
  struct Row {
    const char* name;
    // How many changes are let through before the cut. A flushed write to a new file makes three:
    // open, write, flush.
    int steps;
    std::string left;
  };
  // With 2 steps the bytes were written but not flushed, so the file is as empty as after 1.
  const Row rows[] = {
      {"after the file is opened", 1, ""},
      {"after its bytes are written", 2, ""},
      {"after they are flushed", 3, "abc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto pc = make_test_machine({{"files", {{"C:\\d\\", {{"dir", true}}}}}});
    Files& files = pc->files();
    pc->sim_files().cut_power_after(row.steps);
    // The call reports failure even in the third row, where "abc" did reach the disk: an error
    // here does not mean that nothing was written.
    EXPECT_EQ(files.write("C:\\d\\a.txt", "abc", WriteMode::create_new, true).error().text(),
              "O dispositivo não está pronto. (21)");
    EXPECT_EQ(files.read("C:\\d\\a.txt").error().code, 21u);
    EXPECT_EQ(files.write("C:\\d\\b.txt", "x", WriteMode::create_new, true).error().code, 21u);
    EXPECT_EQ(files.rename("C:\\d\\a.txt", "C:\\d\\c.txt").error().code, 21u);
    pc->sim_files().restore_power();
    EXPECT_EQ(files.read("C:\\d\\a.txt").value_or("<missing>"), row.left);
    // Only a.txt is there, so the write and the rename refused while the power was off left no
    // trace.
    EXPECT_EQ(names(*files.list("C:\\d")), std::vector<std::string>{"a.txt"});
    ASSERT_TRUE(files.write("C:\\d\\b.txt", "x", WriteMode::create_new));
  }
}

TEST(SimFiles, FoldersAndReparsePoints) {
  auto pc = make_test_machine({{"files",
                                {{"C:\\Alvo\\dentro.txt", "x"},
                                 {"C:\\Atalho", {{"link_to", "C:\\Alvo"}}}}}});
  Files& files = pc->files();
  // `link_metadata` describes the link itself, while `metadata` follows it to the target and so
  // shows no reparse point.
  const auto link = files.link_metadata("C:\\Atalho");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_reparse_point());
  EXPECT_TRUE(link->is_directory());
  EXPECT_EQ(link->reparse_tag, file_attr::IO_REPARSE_TAG_MOUNT_POINT);
  EXPECT_FALSE(files.metadata("C:\\Atalho")->is_reparse_point());
  EXPECT_EQ(*files.read("C:\\Atalho\\dentro.txt"), "x");

  EXPECT_EQ(files.remove_dir("C:\\Alvo").error().code, win::ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(files.create_dir("C:\\Alvo").error().code, win::ERROR_ALREADY_EXISTS);
  // `create_dir` makes a single level and needs the parent to exist. `create_dir_all` makes the
  // missing levels and also succeeds when they are all there, as its second call shows.
  EXPECT_EQ(files.create_dir("C:\\a\\b").error().code, win::ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(files.create_dir_all("C:\\a\\b\\c"));
  ASSERT_TRUE(files.create_dir_all("C:\\a\\b\\c"));
  ASSERT_TRUE(files.remove_dir("C:\\a\\b\\c"));
  EXPECT_EQ(files.remove_dir("C:\\Alvo\\dentro.txt").error().code, win::ERROR_DIRECTORY);
}

TEST(SimFiles, VerbatimPathsStayOnTheirDrive) {
  auto pc = make_test_machine({{"files", {{"C:\\d\\a.txt", "um"}}}});
  Files& files = pc->files();
  // The prefix leads to the same file as the plain path does.
  EXPECT_EQ(*files.read("\\\\?\\C:\\d\\a.txt"), "um");
  // In a verbatim path only "\" separates: "." and ".." are no names and "/" is no separator,
  // so none of them may lead out of the drive (here, to the state folder's own documents).
  for (const char* path : {"\\\\?\\C:\\..\\..\\machine.json", "\\\\?\\C:\\d\\.\\a.txt",
                           "\\\\?\\C:\\d/../../../machine.json", "\\\\?\\C:\\.."}) {
    SCOPED_TRACE(path);
    // Such a path is refused, not tidied up first. In `C:\d/../../../machine.json` everything
    // after the first backslash counts as one name, and that name holds slashes.
    EXPECT_EQ(files.read(path).error().code, win::ERROR_INVALID_NAME);
    EXPECT_EQ(files.list(path).error().code, win::ERROR_INVALID_NAME);
  }
}

}  // namespace
}  // namespace quorvel::platform
