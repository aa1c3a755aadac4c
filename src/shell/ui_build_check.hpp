#pragma once

// What the interface's build must give for the executable to embed it: exactly the files of the
// asset table (the page, the favicon, the scripts, the style sheet, seven font subsets and three
// pictures; the scripts are the one the page loads and one per page that is fetched when first
// opened), and a page that runs under the content policy (one module script from the app's own
// files, one style sheet, nothing inline). The build step that embeds the files stops the native
// build when either does not hold.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace quorvel::shell {

// `files`: every file of the build, relative to its folder with forward slashes
// ("assets/index-3f2a1b.js"). The error names what is missing, extra or inline.
[[nodiscard]] Status check_ui_build(const std::vector<std::string>& files, std::string_view index_html);

}  // namespace quorvel::shell
