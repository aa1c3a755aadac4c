/*
 * Splits Windows path text into prefix, root and components without touching the disk.
 * parse_prefix recognises the start of the path, layout adds the root separators and marks where
 * the components begin, and last_component searches backwards from the end to that mark. The name,
 * extension and parent queries build on those two steps and return views into the caller's text,
 * so that text must outlive them. join and with_extension return new strings.
 */
#include "common/winpath.hpp"

namespace quorvel::winpath {
namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Length of the next component from `pos`, up to a separator.
std::size_t component_end(std::string_view path, std::size_t pos, bool verbatim) {
  while (pos < path.size() && !(verbatim ? path[pos] == '\\' : is_sep(path[pos]))) ++pos;
  return pos;
}

// For these kinds "/" is an ordinary character, so the scans ask this before choosing what
// separates components.
bool is_verbatim(PrefixKind k) {
  return k == PrefixKind::verbatim || k == PrefixKind::verbatim_disk || k == PrefixKind::verbatim_unc;
}

// Where the components start, after the prefix and the root separators.
struct Layout {
  // body is an offset into the path: "C:\x" has prefix length 2, a root and body 3, while "C:x"
  // has no root and body 2.
  Prefix prefix;
  bool has_root = false;
  std::size_t body = 0;
};

Layout layout(std::string_view path) {
  Layout l;
  l.prefix = parse_prefix(path);
  const bool verbatim = is_verbatim(l.prefix.kind);
  std::size_t pos = l.prefix.length;
  if (pos < path.size() && (verbatim ? path[pos] == '\\' : is_sep(path[pos]))) {
    l.has_root = true;
    while (pos < path.size() && (verbatim ? path[pos] == '\\' : is_sep(path[pos]))) ++pos;
  }
  // These prefixes imply a root even when nothing follows, which makes a bare "\\server\share"
  // absolute.
  if (l.prefix.kind != PrefixKind::none && l.prefix.kind != PrefixKind::disk) l.has_root = true;
  l.body = pos;
  return l;
}

struct Span {
  std::size_t begin;
  std::size_t end;
};

// The last component that is not "." (".." counts), ignoring trailing separators.
std::optional<Span> last_component(std::string_view path, const Layout& l) {
  const bool verbatim = is_verbatim(l.prefix.kind);
  std::size_t end = path.size();
  while (end > l.body) {
    while (end > l.body && (verbatim ? path[end - 1] == '\\' : is_sep(path[end - 1]))) --end;
    // Only separators were left, so there is no component to report.
    if (end == l.body) break;
    std::size_t begin = end;
    while (begin > l.body && !(verbatim ? path[begin - 1] == '\\' : is_sep(path[begin - 1]))) --begin;
    const std::string_view comp = path.substr(begin, end - begin);
    // Outside verbatim paths a "." names nothing; a leading one in a relative path still counts.
    if (comp == "." && !verbatim && !(begin == 0 && l.prefix.kind == PrefixKind::none && !l.has_root)) {
      // The next pass strips the separator before the "." and tries the component ahead of it:
      // "C:\a\." yields "a".
      end = begin;
      continue;
    }
    return Span{begin, end};
  }
  return std::nullopt;
}

}  // namespace

Prefix parse_prefix(std::string_view path) {
  const auto sep_at = [&](std::size_t i) { return i < path.size() && is_sep(path[i]); };
  if (sep_at(0) && sep_at(1)) {
    // sep_at also accepts "/", so the exact comparison is what limits verbatim prefixes to
    // backslashes.
    if (path.size() >= 4 && path[2] == '?' && sep_at(3) && path.substr(0, 4) == "\\\\?\\") {
      const std::string_view rest = path.substr(4);
      if (rest.substr(0, 4) == "UNC\\") {
        // Offset 8 is just past "\\?\UNC\". Without a separator after the server, the prefix ends
        // with the server.
        std::size_t server_end = component_end(path, 8, true);
        std::size_t share_end = server_end < path.size() ? component_end(path, server_end + 1, true) : server_end;
        return {PrefixKind::verbatim_unc, share_end};
      }
      // The drive must be followed by the end or a backslash; "\\?\C:x" is therefore plain
      // verbatim, with "C:x" inside the prefix.
      if (rest.size() >= 2 && is_letter(rest[0]) && rest[1] == ':' && (rest.size() == 2 || rest[2] == '\\')) {
        return {PrefixKind::verbatim_disk, 6};
      }
      return {PrefixKind::verbatim, component_end(path, 4, true)};
    }
    if (path.size() >= 4 && path[2] == '.' && sep_at(3)) {
      return {PrefixKind::device, component_end(path, 4, false)};
    }
    const std::size_t server_end = component_end(path, 2, false);
    // A share needs both a server and a share name. Without them there is no prefix, and the
    // leading separators count as a plain root.
    if (server_end == 2 || server_end >= path.size()) return {};
    const std::size_t share_end = component_end(path, server_end + 1, false);
    if (share_end == server_end + 1) return {};
    return {PrefixKind::unc, share_end};
  }
  if (path.size() >= 2 && is_letter(path[0]) && path[1] == ':') return {PrefixKind::disk, 2};
  return {};
}

bool is_absolute(std::string_view path) {
  const Layout l = layout(path);
  return l.prefix.kind != PrefixKind::none && l.has_root;
}

std::optional<std::string_view> file_name(std::string_view path) {
  const Layout l = layout(path);
  const auto span = last_component(path, l);
  if (!span) return std::nullopt;
  const std::string_view comp = path.substr(span->begin, span->end - span->begin);
  // A "." can get this far from a verbatim path or as the start of a relative one.
  if (comp == ".." || comp == ".") return std::nullopt;
  return comp;
}

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  const std::size_t dot = name->rfind('.');
  // ".profile" has no extension, while "name." has an empty one rather than none.
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::optional<std::string_view> parent(std::string_view path) {
  const Layout l = layout(path);
  const auto span = last_component(path, l);
  if (!span) return std::nullopt;
  const bool verbatim = is_verbatim(l.prefix.kind);
  std::size_t end = span->begin;
  while (end > l.body && (verbatim ? path[end - 1] == '\\' : is_sep(path[end - 1]))) --end;
  // "C:\a" ends here and gives "C:\"; a lone "a" gives an empty view, not none.
  if (end == l.body) {
    // Only the prefix and root are left: keep exactly one root separator if there was one.
    std::size_t keep = l.prefix.length;
    if (keep < path.size() && l.body > keep) ++keep;
    return path.substr(0, keep);
  }
  return path.substr(0, end);
}

std::string join(std::string_view base, std::string_view tail) {
  const Layout tail_layout = layout(tail);
  if (tail_layout.prefix.kind != PrefixKind::none) return std::string(tail);
  const Prefix base_prefix = parse_prefix(base);
  std::string out(base);
  // "C:\a" joined with "\b" becomes "C:\b".
  if (!tail.empty() && is_sep(tail[0])) {
    out.resize(base_prefix.length);
    out.append(tail);
    return out;
  }
  // "C:" joined with "x" must stay "C:x", relative to the drive's current directory; a separator
  // would turn it into a path from the root.
  const bool bare_drive = base_prefix.kind == PrefixKind::disk && base.size() == 2;
  if (!out.empty() && !is_sep(out.back()) && !bare_drive) out.push_back('\\');
  out.append(tail);
  return out;
}

std::string with_extension(std::string_view path, std::string_view new_extension) {
  const Layout l = layout(path);
  const auto span = last_component(path, l);
  std::string out(path);
  if (!span) return out;
  const std::string_view name = path.substr(span->begin, span->end - span->begin);
  if (name == "..") return out;
  // Cutting here also drops trailing separators. Only the last extension goes: "a.tar.gz" with
  // "zip" becomes "a.tar.zip".
  std::size_t stem_end = span->end;
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos && dot != 0) stem_end = span->begin + dot;
  out = std::string(path.substr(0, stem_end));
  // The dot is added here, so callers pass the extension without one.
  if (!new_extension.empty()) out.append(".").append(new_extension);
  return out;
}

}  // namespace quorvel::winpath
