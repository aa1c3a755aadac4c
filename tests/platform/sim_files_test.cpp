#include <gtest/gtest.h>

#include "support/test_machine.hpp"

namespace quorvel::platform {
namespace {

using testing::make_test_machine;

std::vector<std::string> names(const std::vector<DirEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.name);
  return out;
}

TEST(SimFiles, NamesIgnoreCaseAndListingsAreSorted) {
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
  EXPECT_EQ(names(*files.list("C:\\Jogos")).at(2), "Novo.CFG");
}

TEST(SimFiles, WriteModesAndTheirErrors) {
  auto pc = make_test_machine({{"files", {{"C:\\d\\a.txt", "um"}}}});
  Files& files = pc->files();
  const auto code = [](const OsStatus& s) { return s ? 0u : s.error().code; };
  EXPECT_EQ(code(files.write("C:\\d\\a.txt", "x", WriteMode::create_new)), win::ERROR_FILE_EXISTS);
  EXPECT_EQ(code(files.write("C:\\d\\b.txt", "x", WriteMode::truncate_existing)), win::ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(code(files.write("C:\\falta\\b.txt", "x", WriteMode::create_or_truncate)), win::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(code(files.write("C:\\d", "x", WriteMode::create_or_truncate)), win::ERROR_ACCESS_DENIED);
  EXPECT_EQ(code(files.write("Q:\\x.txt", "x", WriteMode::create_or_truncate)), win::ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(code(files.write("relativo.txt", "x", WriteMode::create_or_truncate)), win::ERROR_INVALID_NAME);
  ASSERT_TRUE(files.write("C:\\d\\a.txt", " dois", WriteMode::append));
  EXPECT_EQ(*files.read("C:\\d\\a.txt"), "um dois");
  ASSERT_TRUE(files.write("C:\\d\\a.txt", "três", WriteMode::truncate_existing, true));
  EXPECT_EQ(*files.read("C:\\d\\a.txt"), "três");
  EXPECT_EQ(files.read("C:\\d\\nada.txt").error().text(), "O sistema não pode encontrar o arquivo especificado. (2)");
}

TEST(SimFiles, ReadOnlyFilesRefuseChangeUntilTheAttributeIsCleared) {
  auto pc = make_test_machine({{"files", {{"C:\\d\\ro.ini", {{"text", "k=1"}, {"attributes", {"readonly", "hidden"}}}}}}});
  Files& files = pc->files();
  const auto info = files.metadata("C:\\d\\ro.ini");
  EXPECT_EQ(info->attributes, file_attr::READONLY | file_attr::HIDDEN);
  EXPECT_EQ(files.write("C:\\d\\ro.ini", "k=2", WriteMode::create_or_truncate).error().text(), "Acesso negado. (5)");
  EXPECT_EQ(files.remove_file("C:\\d\\ro.ini").error().code, win::ERROR_ACCESS_DENIED);
  ASSERT_TRUE(files.write("C:\\d\\outro.ini", "k=3", WriteMode::create_new));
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
  EXPECT_EQ(files.write("C:\\s\\preso.tmp", "y", WriteMode::create_or_truncate).error().text(),
            "O arquivo já está sendo usado por outro processo. (32)");
  EXPECT_EQ(*files.read("C:\\s\\preso.tmp"), "x");
  // Case-only renames work, as on Windows.
  ASSERT_TRUE(files.rename("C:\\s\\quorvel-state.json", "C:\\s\\QUORVEL-STATE.JSON"));
  EXPECT_EQ(files.list("C:\\s")->at(1).name, "QUORVEL-STATE.JSON");
}

// A replacing rename onto a name spelled in another case leaves one file, the new one, under
// the name given, as Windows keeps the name of the file moved in.
TEST(SimFiles, RenameOntoANameInAnotherCaseReplacesIt) {
  auto pc = make_test_machine({{"files", {{"C:\\s\\Estado.json", "velho"}, {"C:\\s\\estado.tmp", "novo"}}}});
  Files& files = pc->files();
  std::vector<std::string> seen;
  pc->sim_files().set_step_hook([&] { seen.push_back(files.read("C:\\s\\ESTADO.JSON").value_or("<missing>")); });
  ASSERT_TRUE(files.rename("C:\\s\\estado.tmp", "C:\\s\\estado.json"));
  EXPECT_EQ(names(*files.list("C:\\s")), std::vector<std::string>{"estado.json"});
  EXPECT_EQ(*files.read("C:\\s\\Estado.json"), "novo");
  // Between the two steps either file may answer, but one always does.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_NE(seen[0], "<missing>");
  EXPECT_EQ(seen[1], "novo");
}

TEST(SimFiles, FoldersAndReparsePoints) {
  auto pc = make_test_machine({{"files",
                                {{"C:\\Alvo\\dentro.txt", "x"},
                                 {"C:\\Atalho", {{"link_to", "C:\\Alvo"}}}}}});
  Files& files = pc->files();
  const auto link = files.link_metadata("C:\\Atalho");
  ASSERT_TRUE(link);
  EXPECT_TRUE(link->is_reparse_point());
  EXPECT_TRUE(link->is_directory());
  EXPECT_EQ(link->reparse_tag, file_attr::IO_REPARSE_TAG_MOUNT_POINT);
  EXPECT_FALSE(files.metadata("C:\\Atalho")->is_reparse_point());
  EXPECT_EQ(*files.read("C:\\Atalho\\dentro.txt"), "x");

  EXPECT_EQ(files.remove_dir("C:\\Alvo").error().code, win::ERROR_DIR_NOT_EMPTY);
  EXPECT_EQ(files.create_dir("C:\\Alvo").error().code, win::ERROR_ALREADY_EXISTS);
  EXPECT_EQ(files.create_dir("C:\\a\\b").error().code, win::ERROR_PATH_NOT_FOUND);
  ASSERT_TRUE(files.create_dir_all("C:\\a\\b\\c"));
  ASSERT_TRUE(files.create_dir_all("C:\\a\\b\\c"));
  ASSERT_TRUE(files.remove_dir("C:\\a\\b\\c"));
  EXPECT_EQ(files.remove_dir("C:\\Alvo\\dentro.txt").error().code, win::ERROR_DIRECTORY);
}

TEST(SimFiles, VerbatimPathsStayOnTheirDrive) {
  auto pc = make_test_machine({{"files", {{"C:\\d\\a.txt", "um"}}}});
  Files& files = pc->files();
  EXPECT_EQ(*files.read("\\\\?\\C:\\d\\a.txt"), "um");
  // In a verbatim path only "\" separates: "." and ".." are no names and "/" is no separator,
  // so none of them may lead out of the drive (here, to the state folder's own documents).
  for (const char* path : {"\\\\?\\C:\\..\\..\\machine.json", "\\\\?\\C:\\d\\.\\a.txt",
                           "\\\\?\\C:\\d/../../../machine.json", "\\\\?\\C:\\.."}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(files.read(path).error().code, win::ERROR_INVALID_NAME);
    EXPECT_EQ(files.list(path).error().code, win::ERROR_INVALID_NAME);
  }
}

}  // namespace
}  // namespace quorvel::platform
