/*
 * Decides whether an interface build may be embedded, from the names of its files and the text of
 * its page. Each row of a pattern table takes the names it matches out of a shrinking set, so a
 * row without a file, a surplus file or a leftover name ends the check. Only then is the page's
 * text searched with regular expressions, against the full list of names. The first failure is
 * returned and nothing after it is looked at.
 */
#include "shell/ui_build_check.hpp"

#include <algorithm>
#include <regex>
#include <set>

namespace quorvel::shell {
namespace {

// One row of the asset table: what the file is and the pattern of its name. A row that takes
// several files (the scripts: the one the page loads, and one per page fetched when first opened)
// still needs at least one.
struct Entry {
  const char* what;
  const char* pattern;
  bool several = false;
};

// The build names files "<name>-<content hash>.<extension>".
const std::vector<Entry>& table() {
  static const std::vector<Entry> rows = {
      {"the page", R"re(index\.html)re"},
      {"the favicon", R"re(favicon\.png)re"},
      {"the script bundle", R"re(assets/[\w-]+-[\w-]{6,}\.js)re", true},
      {"the style sheet", R"re(assets/[\w-]+-[\w-]{6,}\.css)re"},
      {"Inter latin", R"re(assets/inter-latin-wght-normal-[\w-]{6,}\.woff2)re"},
      {"Inter latin-ext", R"re(assets/inter-latin-ext-wght-normal-[\w-]{6,}\.woff2)re"},
      {"Inter greek", R"re(assets/inter-greek-wght-normal-[\w-]{6,}\.woff2)re"},
      {"Inter greek-ext", R"re(assets/inter-greek-ext-wght-normal-[\w-]{6,}\.woff2)re"},
      {"Inter cyrillic", R"re(assets/inter-cyrillic-wght-normal-[\w-]{6,}\.woff2)re"},
      {"Inter cyrillic-ext", R"re(assets/inter-cyrillic-ext-wght-normal-[\w-]{6,}\.woff2)re"},
      {"Inter vietnamese", R"re(assets/inter-vietnamese-wght-normal-[\w-]{6,}\.woff2)re"},
      {"the wordmark for dark backgrounds", R"re(assets/wordmark-on-dark-[\w-]{6,}\.svg)re"},
      {"the wordmark for light backgrounds", R"re(assets/wordmark-on-light-[\w-]{6,}\.svg)re"},
      {"the application icon", R"re(assets/app-icon-[\w-]{6,}\.svg)re"},
  };
  return rows;
}

// Counts matches that do not overlap. The text is copied into a string because the iterators point
// into it while they advance.
std::size_t count(std::string_view text, const std::regex& re) {
  const std::string s(text);
  return static_cast<std::size_t>(std::distance(std::sregex_iterator(s.begin(), s.end(), re), std::sregex_iterator()));
}

Status check_page(const std::set<std::string>& files, std::string_view html) {
  const std::string page(html);
  if (page.find("<html lang=\"pt-BR\">") == std::string::npos) return fail("index.html is not a pt-BR page");
  if (count(page, std::regex(R"re(<div id="root"></div>)re")) != 1) return fail("index.html must have one element \"root\"");

  // Kept in a named object because the iterator refers to it for the whole loop. The body group is
  // lazy, so a match stops at the first closing tag and two scripts are not taken as one.
  const std::regex script(R"re(<script\b([^>]*)>([\s\S]*?)</script>)re", std::regex::icase);
  std::size_t scripts = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), script); it != std::sregex_iterator(); ++it) {
    ++scripts;
    const std::string attributes = (*it)[1];
    const std::string body = (*it)[2];
    std::smatch src;
    // The captured path drops its leading slash to compare with the build's relative names:
    // src="/assets/index-3f2a1b.js" gives assets/index-3f2a1b.js. A src that does not start with a
    // slash is refused here as inline.
    if (body.find_first_not_of(" \t\r\n") != std::string::npos ||
        !std::regex_search(attributes, src, std::regex(R"re(\bsrc="/([^"]+)")re"))) {
      return fail("index.html has an inline script");
    }
    if (!std::regex_search(attributes, std::regex(R"re(\btype="module")re"))) return fail("index.html has a classic script");
    if (!files.contains(src[1].str())) return fail("index.html loads a script that is not among the files: /" + src[1].str());
  }
  // A script tag left open, or opened more often than closed, hides a script from the count.
  if (scripts != count(page, std::regex(R"re(<script\b)re", std::regex::icase))) return fail("index.html has an inline script");
  // A page with no script at all passes the comparison above as 0 against 0 and is refused here.
  if (scripts != 1) return fail("index.html must load exactly one module script");
  // Whitespace must come before `on`, so the `content=` of a meta tag is not taken for a handler.
  if (std::regex_search(page, std::regex(R"re(\son[a-z]+\s*=)re", std::regex::icase))) {
    return fail("index.html has an inline event handler");
  }
  if (std::regex_search(page, std::regex(R"re(href\s*=\s*"javascript:)re", std::regex::icase))) {
    return fail("index.html has an inline script");
  }
  if (std::regex_search(page, std::regex(R"re(<style\b)re", std::regex::icase))) return fail("index.html has an inline style sheet");

  // `[^>]*` keeps the search inside one tag, so the href belongs to the style sheet link. `rel`
  // must be the tag's first attribute, written exactly so.
  std::smatch sheet;
  if (count(page, std::regex(R"re(<link rel="stylesheet")re")) != 1 ||
      !std::regex_search(page, sheet, std::regex(R"re(<link rel="stylesheet"[^>]*href="/([^"]+)")re"))) {
    return fail("index.html must link exactly one style sheet");
  }
  if (!files.contains(sheet[1].str())) return fail("index.html links a style sheet that is not among the files: /" + sheet[1].str());
  if (page.find(R"re(<link rel="icon" type="image/png" href="/favicon.png")re") == std::string::npos) {
    return fail("index.html must name /favicon.png as its icon");
  }
  return {};
}

}  // namespace

Status check_ui_build(const std::vector<std::string>& files, std::string_view index_html) {
  std::set<std::string> left(files.begin(), files.end());
  // The rows below erase from `left`; the page's links are checked against this untouched copy.
  const std::set<std::string> all = left;
  for (const Entry& row : table()) {
    const std::regex re(row.pattern);
    std::vector<std::string> matches;
    for (const std::string& f : left) {
      if (std::regex_match(f, re)) matches.push_back(f);
    }
    if (matches.empty()) return fail(std::string("the interface build lacks ") + row.what);
    if (matches.size() > 1 && !row.several) {
      return fail(std::string("the interface build has more than one file for ") + row.what);
    }
    // Erased after the scan, since removing the current name inside the loop over `left` would
    // invalidate its iterator.
    for (const std::string& f : matches) left.erase(f);
  }
  // The set is sorted, so of several unlisted files the first in that order is named, whatever
  // order the caller gave.
  if (!left.empty()) return fail("the interface build has a file the asset table does not list: " + *left.begin());
  return check_page(all, index_html);
}

}  // namespace quorvel::shell
