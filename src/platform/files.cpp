/*
 * Sorts by the folded key, then drops it, moving each entry out of the by-value list.
 */
#include "platform/files.hpp"

#include <algorithm>

namespace quorvel::platform {

std::vector<DirEntry> in_listing_order(std::vector<FoldedEntry> listed) {
  std::sort(listed.begin(), listed.end(), [](const FoldedEntry& a, const FoldedEntry& b) {
    // "A" and "a" fold alike, so the stored bytes decide: "A" first.
    return a.folded != b.folded ? a.folded < b.folded : a.entry.name < b.entry.name;
  });
  std::vector<DirEntry> entries;
  entries.reserve(listed.size());
  for (FoldedEntry& l : listed) entries.push_back(std::move(l.entry));
  return entries;
}

}  // namespace quorvel::platform
