/*
 * Checks the gate a finished interface build must pass, and the reading of the files embedded from
 * it. The gate takes a list of file names and the text of index.html; the tests start from one
 * accepted pair, good_files and kGoodPage, and change a single thing in it to reach a given error
 * message. The names in the page and in the list must therefore agree. The embedded-file tests are
 * independent of that pair and cover content types and decompression.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/assets.hpp"
#include "shell/ui_build_check.hpp"

namespace quorvel::shell {
namespace {

// A build as Vite gives it.
std::vector<std::string> good_files() {
  // Seven Inter subsets, each with an eight-character hash before the extension. A hash may itself
  // hold "-" or "_", as in B-_oQOMI, so the last hyphen of a name is not a sure border between
  // name and hash.
  return {"index.html",
          "favicon.png",
          "assets/index-CGQM0mqW.js",
          "assets/style-C7c7p9Fu.css",
          "assets/inter-latin-wght-normal-B-_oQOMI.woff2",
          "assets/inter-latin-ext-wght-normal-D1UEuuI2.woff2",
          "assets/inter-greek-wght-normal-Cya7PFu9.woff2",
          "assets/inter-greek-ext-wght-normal-B3KD7d9_.woff2",
          "assets/inter-cyrillic-wght-normal-2agz58b6.woff2",
          "assets/inter-cyrillic-ext-wght-normal-msQlbvh4.woff2",
          "assets/inter-vietnamese-wght-normal-DhWuCktV.woff2",
          "assets/wordmark-on-dark-CtE-NMkA.svg",
          "assets/wordmark-on-light-DfAP-FMj.svg",
          "assets/app-icon-DsjBQ40b.svg"};
}

// The rows below cut and replace exact pieces of this text, so a change in its spacing or
// attribute order must be repeated there.
const std::string kGoodPage = R"(<!doctype html>
<html lang="pt-BR">
  <head>
    <meta charset="UTF-8" />
    <link rel="icon" type="image/png" href="/favicon.png" />
    <title>Quorvel</title>
    <script type="module" crossorigin src="/assets/index-CGQM0mqW.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/style-C7c7p9Fu.css">
  </head>
  <body>
    <div id="root"></div>
  </body>
</html>
)";

std::string replaced(std::string page, const std::string& from, const std::string& to) {
  // Changes the first occurrence only. If from is not in the page, find gives npos and replace
  // throws std::out_of_range, so a row that no longer matches the page stops the test instead of
  // checking an unchanged page.
  page.replace(page.find(from), from.size(), to);
  return page;
}

TEST(UiBuildCheck, AcceptsTheFilesOfTheTable) {
  EXPECT_TRUE(check_ui_build(good_files(), kGoodPage));
  // Pages fetched when first opened are scripts of their own beside the one the page loads.
  auto with_pages = good_files();
  with_pages.push_back("assets/PlaceholderPage-CnBc54_a.js");
  with_pages.push_back("assets/GamesPage-D1UEuuI2.js");
  EXPECT_TRUE(check_ui_build(with_pages, kGoodPage));
}

TEST(UiBuildCheck, StopsTheBuildOnAnythingElse) {
  // The file must be one of good_files: erase may not be given the end iterator that find returns
  // for an unknown name.
  const auto without = [](const std::string& file) {
    auto files = good_files();
    files.erase(std::find(files.begin(), files.end(), file));
    return files;
  };
  const auto with = [](const std::string& file) {
    auto files = good_files();
    files.push_back(file);
    return files;
  };
  // Character for character the script element of kGoodPage, since it serves as the text to look
  // for.
  const std::string module = R"(<script type="module" crossorigin src="/assets/index-CGQM0mqW.js"></script>)";
  struct Row {
    const char* name;
    std::vector<std::string> files;
    std::string page;
    const char* error;
  };
  // Each row breaks one rule and leaves the other input as accepted, so the message can be tied to
  // that rule. The names matter: assets/page.js has no hash and counts as an unlisted file,
  // whereas assets/page-D1UEuuI2.css has a well-formed one and is taken for a second style sheet.
  // The row with an inline script beside the module shows that one good script element does not
  // excuse the next.
  const Row rows[] = {
      {"a missing font subset", without("assets/inter-greek-ext-wght-normal-B3KD7d9_.woff2"), kGoodPage,
       "the interface build lacks Inter greek-ext"},
      {"no script at all", without("assets/index-CGQM0mqW.js"), kGoodPage, "the interface build lacks the script bundle"},
      {"a script without a content hash", with("assets/page.js"), kGoodPage,
       "the interface build has a file the asset table does not list: assets/page.js"},
      {"a second style sheet", with("assets/page-D1UEuuI2.css"), kGoodPage,
       "the interface build has more than one file for the style sheet"},
      {"a file the table does not list", with("robots.txt"), kGoodPage,
       "the interface build has a file the asset table does not list: robots.txt"},
      {"no favicon", without("favicon.png"), kGoodPage, "the interface build lacks the favicon"},
      {"an inline script", good_files(), replaced(kGoodPage, "</body>", "<script>alert(1)</script></body>"),
       "index.html has an inline script"},
      {"an inline script beside the module", good_files(),
       replaced(kGoodPage, module, module + "<script type=\"module\">import('/x.js')</script>"),
       "index.html has an inline script"},
      {"a script left open", good_files(), replaced(kGoodPage, "</body>", "<script>x()</body>"),
       "index.html has an inline script"},
      {"a classic script", good_files(),
       replaced(kGoodPage, module, R"(<script src="/assets/index-CGQM0mqW.js"></script>)"),
       "index.html has a classic script"},
      {"a script from elsewhere", good_files(),
       replaced(kGoodPage, module, R"(<script type="module" src="/assets/cdn-AAAAAAAA.js"></script>)"),
       "index.html loads a script that is not among the files: /assets/cdn-AAAAAAAA.js"},
      {"an inline event handler", good_files(), replaced(kGoodPage, "<body>", "<body onload=\"go()\">"),
       "index.html has an inline event handler"},
      {"a javascript: address", good_files(), replaced(kGoodPage, "<body>", "<body><a href=\"javascript:go()\">x</a>"),
       "index.html has an inline script"},
      {"an inline style sheet", good_files(), replaced(kGoodPage, "</head>", "<style>body{}</style></head>"),
       "index.html has an inline style sheet"},
      {"no style sheet", good_files(),
       replaced(kGoodPage, R"(<link rel="stylesheet" crossorigin href="/assets/style-C7c7p9Fu.css">)", ""),
       "index.html must link exactly one style sheet"},
      {"another language", good_files(), replaced(kGoodPage, "lang=\"pt-BR\"", "lang=\"en\""),
       "index.html is not a pt-BR page"},
      {"two roots", good_files(), replaced(kGoodPage, "</body>", "<div id=\"root\"></div></body>"),
       "index.html must have one element \"root\""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The exact text is compared, because a build refused for another reason would also give a
    // failed status.
    const Status checked = check_ui_build(row.files, row.page);
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().text, row.error);
  }
}

TEST(EmbeddedAssets, ServesTheRightContentTypes) {
  struct Row {
    const char* path;
    const char* type;
  };
  // The type follows from the extension; one with no entry, such as .txt, falls back to plain
  // bytes.
  const Row rows[] = {
      {"/index.html", "text/html; charset=utf-8"},   {"/assets/index-x.js", "text/javascript; charset=utf-8"},
      {"/assets/style-x.css", "text/css; charset=utf-8"}, {"/assets/app-icon-x.svg", "image/svg+xml"},
      {"/favicon.png", "image/png"},                 {"/assets/inter-x.woff2", "font/woff2"},
      {"/robots.txt", "application/octet-stream"},
  };
  for (const Row& row : rows) EXPECT_EQ(content_type(row.path), row.type) << row.path;
}

TEST(EmbeddedAssets, ADamagedEntryGivesNoFile) {
  // "hello" compressed with Brotli, then the same bytes cut short and with a wrong size.
  const std::string packed("\x0b\x02\x80\x68\x65\x6c\x6c\x6f\x03", 9);
  // The last field is the size expected after decompression: 5 for "hello". Six of the nine packed
  // bytes, or a size of 4 with the stream intact, must give nothing rather than a partial text.
  EXPECT_EQ(decompress(EmbeddedFile{"/x", packed, 5}), "hello");
  EXPECT_EQ(decompress(EmbeddedFile{"/x", packed.substr(0, 6), 5}), std::nullopt);
  EXPECT_EQ(decompress(EmbeddedFile{"/x", packed, 4}), std::nullopt);
}

}  // namespace
}  // namespace quorvel::shell
