/*
 * Carries out Windows file calls on folders of a POSIX host, where a drive is a folder under
 * "drives" in the state folder. What the host cannot hold (Windows attributes, reparse tags,
 * failures to inject) is kept in file-meta.json by lower-cased Windows path. A typical call goes
 * through resolve() for the host path, then injected() for a planned failure, then its own checks
 * and the host call, whose errno becomes a Windows code. The records are read and changed under
 * folder_.lock(), the power state under power_mutex_. Writes and renames call step() between their
 * stages, so a power cut can fall there and take back bytes not yet flushed.
 */
#include "platform/sim/sim_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <stdexcept>
#include <vector>

#include "common/hex.hpp"
#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/win_messages.hpp"

namespace quorvel::platform::sim {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// ERROR_NOT_READY: what a drive answers once the power is gone.
constexpr std::uint32_t kErrorNotReady = 21;

// What set_attributes() takes from its caller. DIRECTORY and REPARSE_POINT are absent because they
// say what an entry is: no call may turn a file into a folder by setting a bit.
constexpr std::uint32_t kSettableAttributes =
    file_attr::READONLY | file_attr::HIDDEN | file_attr::SYSTEM | file_attr::ARCHIVE | file_attr::NORMAL;

// These names are also the keys of a record's "failures" in file-meta.json and of the "fail"
// entries seed() reads, so a changed name no longer matches failures already recorded.
const char* op_name(FileOp op) {
  switch (op) {
    case FileOp::metadata: return "metadata";
    case FileOp::list: return "list";
    case FileOp::read: return "read";
    case FileOp::write: return "write";
    case FileOp::rename: return "rename";
    case FileOp::remove: return "remove";
    case FileOp::create_dir: return "create_dir";
    case FileOp::set_attributes: return "set_attributes";
  }
  return "";
}

// Searches by op_name(), so both directions share one spelling. A new FileOp must be added to this
// list too, or seed() refuses its name as unknown.
std::optional<FileOp> op_from_name(std::string_view name) {
  for (FileOp op : {FileOp::metadata, FileOp::list, FileOp::read, FileOp::write, FileOp::rename, FileOp::remove,
                    FileOp::create_dir, FileOp::set_attributes}) {
    if (name == op_name(op)) return op;
  }
  return std::nullopt;
}

// Takes the error as a value because callers often close a descriptor first, which may change
// errno. Host errors without a case of their own all come out as 31.
OsError from_errno(int err) {
  switch (err) {
    case ENOENT: return win_error(win::ERROR_FILE_NOT_FOUND);
    case ENOTDIR: return win_error(win::ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR: return win_error(win::ERROR_ACCESS_DENIED);
    case EEXIST: return win_error(win::ERROR_FILE_EXISTS);
    case ENOTEMPTY: return win_error(win::ERROR_DIR_NOT_EMPTY);
    case ENOSPC: return win_error(112);
    case ENAMETOOLONG: return win_error(206);
    default: return win_error(31);
  }
}

// A name the file system can hold. "/" only reaches here inside a verbatim path, where Windows
// does not read it as a separator; like "." and ".." there it is no name, and the host would
// read all three as steps out of the drive's folder.
bool valid_name(std::string_view name) {
  if (name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Without the cast, a UTF-8 byte from 0x80 up would be negative where char is signed and count
    // as a control character. The backslash is not listed since resolve() splits at it in every
    // path.
    return static_cast<unsigned char>(c) < 0x20 || c == '<' || c == '>' || c == ':' || c == '"' || c == '|' ||
           c == '?' || c == '*' || c == '/';
  });
}

// Whether a name is already an 8.3 name (up to eight characters, a dot and up to three), which
// Windows gives no short name of its own.
bool is_short_form(std::string_view name) {
  // Split at the first dot, so a second dot ends up in the extension and rules the name out:
  // "readme.txt" gives 6 and 3 characters and passes, "a.b.c" gives the extension "b.c" and fails.
  // A name that begins with a dot has an empty base and fails as well.
  const std::size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3 || ext.find('.') != std::string_view::npos) return false;
  // A dot with nothing after it is not an 8.3 name.
  if (dot != std::string_view::npos && ext.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x80 && std::string_view("+,;=[] ").find(c) == std::string_view::npos;
  });
}

// The 8.3 part of a long name as Windows makes it: blanks and dots left out, upper case, what an
// 8.3 name cannot hold as "_".
std::string short_part(std::string_view text, std::size_t limit) {
  std::string out;
  for (const char c : text) {
    // The limit counts characters kept, not read: "Jogador Silva" with 6 gives "JOGADO", and "a
    // b+c" gives "AB_C", its blank taking no place.
    if (out.size() == limit) break;
    if (c == ' ' || c == '.') continue;
    const auto u = static_cast<unsigned char>(c);
    out.push_back(u >= 0x80 || std::string_view("+,;=[]").find(c) != std::string_view::npos ? '_' : ascii_upper(c));
  }
  return out;
}

// The short names Windows gives the long names of a folder ("Jogador Silva" is "JOGADO~1"),
// numbered in listing order among those that begin alike.
std::map<std::string, std::string> short_names(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // A folder that cannot be opened sets ec and yields no names, so the caller simply finds no
  // short name.
  for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
  // The host lists a folder in no fixed order, and the numbers below depend on the order. The
  // exact name as second key settles names that differ only in case.
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::pair(to_lower(a), a) < std::pair(to_lower(b), b);
  });
  std::map<std::string, std::string> out;  // by lower-cased short name
  std::map<std::string, int> taken;
  for (const std::string& name : names) {
    if (is_short_form(name)) continue;
    const std::size_t dot = name.rfind('.');
    // A dot at the very start does not begin an extension: ".gitignore" is all base and becomes
    // "GITIGN~1".
    const std::string base = short_part(name.substr(0, dot == 0 ? std::string::npos : dot), 6);
    const std::string ext = dot == std::string::npos || dot == 0 ? "" : short_part(name.substr(dot + 1), 3);
    const std::string stem = (base.empty() ? "_" : base) + (ext.empty() ? "" : "." + ext);
    // Counted per shortened base and extension together: "Program Files" becomes "PROGRA~1" and
    // "Program Files (x86)", which sorts after it, "PROGRA~2". The same base with another
    // extension starts again at 1.
    const int n = ++taken[stem];
    out[to_lower((base.empty() ? "_" : base) + "~" + std::to_string(n) + (ext.empty() ? "" : "." + ext))] = name;
  }
  return out;
}

// tv_nsec is never negative, so times before 1970 come out right: -1 s and 500000000 ns give -500.
// set_modified() splits a time the same way.
std::int64_t ms_of(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

// A number missing from a record reads as 0.
FileMeta parse_meta(const json& j) {
  FileMeta m;
  m.attributes = j.value("attributes", 0u);
  m.reparse_tag = j.value("reparse_tag", 0u);
  for (const auto& [op, code] : section(j, "failures").items()) m.failures[op] = code.get<std::uint32_t>();
  return m;
}

// An empty failures map is left out of the document, while attributes and tag are written even
// when 0.
json render_meta(const FileMeta& m) {
  json j = {{"attributes", m.attributes}, {"reparse_tag", m.reparse_tag}};
  if (!m.failures.empty()) j["failures"] = m.failures;
  return j;
}

// What Windows reports for the entry at `host`, with what file-meta.json keeps for it.
FileInfo host_info(const fs::path& host, const FileMeta* meta, bool follow) {
  // Callers have settled that the entry exists; if it vanishes before lstat, or a followed link
  // leads nowhere, they get this FileInfo with nothing filled in.
  FileInfo info;
  struct stat st {};
  // lstat, so that a link is seen as a link before it is decided whether to follow it.
  const bool found = ::lstat(host.c_str(), &st) == 0;
  const bool is_link = found && S_ISLNK(st.st_mode);
  if (!found) return info;
  if (is_link && follow) {
    if (::stat(host.c_str(), &st) != 0) return info;
  } else if (is_link) {
    struct stat target {};
    // Here st still describes the link, never a folder, so the target is asked separately. This is
    // how a link to a folder is reported as a folder, as Windows does for a junction.
    if (::stat(host.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) info.attributes |= file_attr::DIRECTORY;
  }
  const bool dir = S_ISDIR(st.st_mode);
  if (dir) info.attributes |= file_attr::DIRECTORY;

  if (meta != nullptr) {
    // Whether an entry is a folder is the host's to say, so a recorded DIRECTORY bit is ignored.
    info.attributes |= meta->attributes & ~file_attr::DIRECTORY;
    info.reparse_tag = meta->reparse_tag;
  } else if (!dir) {
    // A file without a record has the archive bit, as a newly written Windows file does. A record
    // replaces this default, even one whose attributes are 0.
    info.attributes |= file_attr::ARCHIVE;
  }
  if (is_link && !follow) {
    info.attributes |= file_attr::REPARSE_POINT;
    // A link recorded without a tag gets one by what it leads to: a mount point for a folder, a
    // symbolic link for anything else, a dangling link included.
    if (info.reparse_tag == 0) {
      info.reparse_tag = info.is_directory() ? file_attr::IO_REPARSE_TAG_MOUNT_POINT : file_attr::IO_REPARSE_TAG_SYMLINK;
    }
  } else if (is_link) {
    // A followed link is reported as its target, so the link's own mark and tag are dropped.
    info.attributes &= ~file_attr::REPARSE_POINT;
    info.reparse_tag = 0;
  }
  // NORMAL is valid only by itself, hence this order: READONLY with NORMAL becomes READONLY, then
  // an empty set becomes NORMAL.
  if ((info.attributes & ~file_attr::NORMAL) != 0) info.attributes &= ~file_attr::NORMAL;
  if (info.attributes == 0) info.attributes = file_attr::NORMAL;
  // Keeps the rule that a tag comes only with REPARSE_POINT, whatever the record holds.
  if ((info.attributes & file_attr::REPARSE_POINT) == 0) info.reparse_tag = 0;
  info.size = dir ? 0 : static_cast<std::uint64_t>(st.st_size);
  info.modified_ms = ms_of(st.st_mtim);
  // The host's stat gives no creation time, so the last-write time stands in for it and
  // set_modified() moves both.
  info.created_ms = info.modified_ms;
  info.accessed_ms = ms_of(st.st_atim);
  return info;
}

}  // namespace

// The answer of resolve(): one Windows path matched name by name against the host. An entry that
// is missing is an ordinary answer, told by the two flags, so that calls that create can use it.
// Names that were not found keep the caller's spelling in host and path.
struct SimFiles::Resolved {
  std::string key;           // the Windows path, lower-cased: names this entry in file-meta.json
  fs::path host;             // where it lives (or would be created)
  bool exists = false;       // the entry itself, links not followed
  // False when more than the last name is missing. Callers use it to choose between "file not
  // found" and "path not found", and creating calls require it.
  bool parent_exists = false;
  std::string path;          // the Windows path with each name as stored
};

// Keys pass through both converters unchanged, so a record is found only if its key is lower-cased
// the way resolve() makes it.
SimFiles::SimFiles(StateFolder& folder)
    : folder_(folder),
      meta_(
          folder, "file-meta.json",
          [](const json& doc) {
            std::map<std::string, FileMeta> out;
            for (const auto& [key, m] : doc.items()) out[key] = parse_meta(m);
            return out;
          },
          [](const std::map<std::string, FileMeta>& metas) {
            json doc = json::object();
            for (const auto& [key, m] : metas) doc[key] = render_meta(m);
            return doc;
          }) {}

// A drive exists exactly when this folder does, which is what resolve() checks. The letter is
// lower-cased because host names are case-sensitive: 'C' makes "drives/c". Adding a drive again
// changes nothing.
void SimFiles::add_drive(char letter) { fs::create_directories(folder_.root() / "drives" / std::string(1, ascii_lower(letter))); }

// Works in two passes: the text is split into names first, with "." and ".." settled, then each
// name is looked up on the host. Errors are for lost power, a path that cannot be read, a missing
// drive, or a file used as a folder.
OsResult<SimFiles::Resolved> SimFiles::resolve(std::string_view path) {
  // Calls that take a path come through here before touching the host, so this one check makes
  // them fail while the power is off.
  if (!powered()) return os_fail(win_error(kErrorNotReady));
  const winpath::Prefix prefix = winpath::parse_prefix(path);
  if (prefix.kind == winpath::PrefixKind::unc || prefix.kind == winpath::PrefixKind::verbatim_unc) {
    return os_fail(win_error(win::ERROR_BAD_NETPATH));
  }
  if (prefix.kind != winpath::PrefixKind::disk && prefix.kind != winpath::PrefixKind::verbatim_disk) {
    return os_fail(win_error(win::ERROR_INVALID_NAME));
  }
  const bool verbatim = prefix.kind == winpath::PrefixKind::verbatim_disk;
  const char letter = ascii_lower(path[verbatim ? 4 : 0]);

  std::vector<std::string> parts;
  std::size_t pos = prefix.length;
  while (pos < path.size()) {
    // In a verbatim path only the backslash separates names; a "/" stays in the name and
    // valid_name() refuses it.
    std::size_t end = pos;
    while (end < path.size() && !(path[end] == '\\' || (!verbatim && path[end] == '/'))) ++end;
    const std::string_view part = path.substr(pos, end - pos);
    // Doubled and trailing separators give empty parts, so "C:\a\\b\" is read as a, b.
    if (part.empty() || (!verbatim && part == ".")) {
    } else if (!verbatim && part == "..") {
      // At the root ".." stays at the root. As this happens before any lookup, "link\.." is the
      // folder holding the link, not the parent of the link's target.
      if (!parts.empty()) parts.pop_back();
    } else if (!valid_name(part)) {
      return os_fail(win_error(win::ERROR_INVALID_NAME));
    } else {
      parts.emplace_back(part);
    }
    pos = end + 1;
  }

  Resolved r;
  r.host = folder_.root() / "drives" / std::string(1, letter);
  std::error_code ec;
  // ec is passed to keep a failed check from throwing; it counts as a missing drive.
  if (!fs::is_directory(r.host, ec)) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
  std::string win = std::string(1, ascii_upper(letter)) + ":";
  r.exists = true;
  r.parent_exists = true;
  // On entry to each round r.host covers the names before parts[i], and r.exists says whether all
  // of them were found.
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!r.exists) {  // an intermediate folder is missing
      r.parent_exists = false;
      r.host /= parts[i];
      win += "\\" + parts[i];
      continue;
    }
    // is_directory follows links, so a path may lead through a junction. A file in the middle of a
    // path is an error, not a missing entry.
    if (i > 0 && !fs::is_directory(r.host, ec)) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
    std::optional<std::string> found;
    struct stat st {};
    // The exact spelling is tried first: it saves reading the folder, and it wins when the host
    // holds several names that differ only in case.
    if (::lstat((r.host / parts[i]).c_str(), &st) == 0) {
      found = parts[i];
    } else {
      const std::string wanted = to_lower(parts[i]);
      std::vector<std::string> matches;
      for (const auto& entry : fs::directory_iterator(r.host, ec)) {
        const std::string name = entry.path().filename().string();
        if (to_lower(name) == wanted) matches.push_back(name);
      }
      // The smallest name is taken so the choice does not hang on the host's listing order: of
      // "README" and "Readme" a request for "readme" gets "README".
      if (!matches.empty()) found = *std::min_element(matches.begin(), matches.end());
      // Tried only when no stored name matches, so a file really called "progra~1" comes before a
      // short name.
      if (!found && parts[i].find('~') != std::string::npos) {
        // A short name, as every file call takes one.
        const auto shorts = short_names(r.host);
        if (const auto it = shorts.find(wanted); it != shorts.end()) found = it->second;
      }
    }
    // From here on the stored spelling is used. A name not found stays as given, which is the
    // spelling a new entry gets.
    r.host /= found ? *found : parts[i];
    win += "\\" + (found ? *found : parts[i]);
    if (!found) {
      r.exists = false;
      // With only C:\a there, "C:\a\b" misses its last name and the parent exists. "C:\a\b\c"
      // already misses b, which is not last, so the parent is missing too.
      r.parent_exists = last;
    }
  }
  // Only the root's path and key end in a backslash; list() allows for this when it builds the
  // keys of entries.
  if (parts.empty()) win += "\\";
  // Built from stored names with short names expanded, so "c:\PROGRA~1" and "C:\Program Files"
  // share the record "c:\program files". Links are not resolved: a file reached through a junction
  // has another key than by its own path.
  r.key = to_lower(win);
  r.path = win;
  return r;
}

// Looks at this one key and operation; a failure set on a folder does not reach what lies below.
// Callers ask before they check existence, so a failure can also be planned for an entry that is
// not there.
std::optional<std::uint32_t> SimFiles::injected(const std::string& key, FileOp op) {
  // Held while the iterators into the shared map are in use.
  auto guard = folder_.lock();
  const auto& metas = meta_.current();
  const auto it = metas.find(key);
  if (it == metas.end()) return std::nullopt;
  const auto f = it->second.failures.find(op_name(op));
  if (f == it->second.failures.end()) return std::nullopt;
  return f->second;
}

// Takes the folder lock itself; list(), which already holds it, calls host_info() directly
// instead.
FileInfo SimFiles::info_of(const fs::path& host, const std::string& key, bool follow) {
  auto guard = folder_.lock();
  const auto& metas = meta_.current();
  const auto meta = metas.find(key);
  return host_info(host, meta != metas.end() ? &meta->second : nullptr, follow);
}

OsResult<FileInfo> SimFiles::stat_path(std::string_view path, bool follow) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::metadata)) return os_fail(win_error(*code));
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  struct stat st {};
  // resolve() finds a dangling link as an existing entry. Followed, it is a missing file;
  // link_metadata() still describes the link itself.
  if (follow && ::stat(r->host.c_str(), &st) != 0) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  return info_of(r->host, r->key, follow);
}

OsResult<FileInfo> SimFiles::metadata(std::string_view path) { return stat_path(path, true); }
OsResult<FileInfo> SimFiles::link_metadata(std::string_view path) { return stat_path(path, false); }

OsResult<std::vector<DirEntry>> SimFiles::list(std::string_view dir) {
  auto r = resolve(dir);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::list)) return os_fail(win_error(*code));
  // Unlike for a file, it makes no difference here whether the folder or its parent is missing.
  if (!r->exists) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
  std::error_code ec;
  if (!fs::is_directory(r->host, ec)) return os_fail(win_error(win::ERROR_DIRECTORY));
  std::vector<FoldedEntry> listed;  // folded: also the name's part of its file-meta.json key
  {
    // One look at file-meta.json for the whole folder, not one per entry.
    auto guard = folder_.lock();
    const auto& metas = meta_.current();
    const std::string prefix = r->key.back() == '\\' ? r->key : r->key + "\\";
    for (const auto& entry : fs::directory_iterator(r->host, ec)) {
      std::string name = entry.path().filename().string();
      std::string lower = to_lower(name);
      const auto meta = metas.find(prefix + lower);
      // Links are not followed, so a listing shows a junction as a reparse point.
      FileInfo info = host_info(entry.path(), meta != metas.end() ? &meta->second : nullptr, false);
      listed.push_back({std::move(lower), {std::move(name), info}});
    }
  }
  // An iterator that could not be opened looks like an empty folder; ec tells the two apart.
  if (ec) return os_fail(from_errno(ec.value()));
  return in_listing_order(std::move(listed));
}

OsResult<std::string> SimFiles::read(std::string_view path) { return read_part(path, std::nullopt); }

OsResult<std::string> SimFiles::read_tail(std::string_view path, std::uint64_t max_bytes) {
  return read_part(path, max_bytes);
}

// Without a tail the whole file is read, otherwise at most its last tail bytes.
OsResult<std::string> SimFiles::read_part(std::string_view path, std::optional<std::uint64_t> tail) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::read)) return os_fail(win_error(*code));
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  const int fd = ::open(r->host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return os_fail(from_errno(errno));
  struct stat st {};
  // The host lets a folder be opened for reading, so it has to be refused here, with the code
  // Windows gives.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return os_fail(win_error(win::ERROR_ACCESS_DENIED));
  }
  // Stands for no limit.
  std::uint64_t left = UINT64_MAX;
  if (tail) {
    left = *tail;
    // With 10 bytes and a tail of 4, reading starts at 6; a file of 3 bytes is read from its
    // start. The limit in left also holds if the file grows in the meantime.
    if (static_cast<std::uint64_t>(st.st_size) > *tail) {
      if (::lseek(fd, static_cast<off_t>(static_cast<std::uint64_t>(st.st_size) - *tail), SEEK_SET) < 0) {
        // Saved first, since close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return os_fail(from_errno(err));
      }
    }
  }
  std::string out;
  char buf[65536];
  while (left > 0) {
    const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buf, left)));
    if (n < 0) {
      // A signal came before any byte was read; the call is simply repeated.
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_fail(from_errno(err));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    left -= static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return out;
}

// The stages a power cut can fall between are the opening (which may truncate), the bytes and the
// flush. After cut_power_after(1) a new file is left empty, after 2 its bytes are written but
// taken back, and after 3 a flushed file stays whole.
OsStatus SimFiles::write(std::string_view path, std::string_view bytes, WriteMode mode, bool flush) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::write)) return os_fail(win_error(*code));
  if (!r->parent_exists) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
  if (r->exists) {
    // Followed, so that for a link it is the target that decides whether this is a folder.
    const FileInfo info = info_of(r->host, r->key, true);
    if (info.is_directory() || info.is_read_only()) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    if (mode == WriteMode::create_new) return os_fail(win_error(win::ERROR_FILE_EXISTS));
  } else if (mode == WriteMode::truncate_existing) {
    return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }
  int flags = O_WRONLY | O_CLOEXEC;
  switch (mode) {
    // O_EXCL makes the host refuse an entry that appeared after resolve() looked.
    case WriteMode::create_new: flags |= O_CREAT | O_EXCL; break;
    case WriteMode::create_or_truncate: flags |= O_CREAT | O_TRUNC; break;
    case WriteMode::truncate_existing: flags |= O_TRUNC; break;
    case WriteMode::append: flags |= O_CREAT | O_APPEND; break;
  }
  const int fd = ::open(r->host.c_str(), flags, 0644);
  if (fd < 0) return os_fail(from_errno(errno));
  // Until flushed, the bytes this write adds are not on the disk (and a truncation left none).
  std::uint64_t durable = 0;
  // Appending 20 bytes to a file of 100 puts 100 at stake-free length: a cut before the flush
  // brings the file back to 100 bytes.
  if (struct stat st {}; mode == WriteMode::append && ::fstat(fd, &st) == 0) durable = static_cast<std::uint64_t>(st.st_size);
  // Must come before step(), so that a cut at that very step finds the file among the unflushed
  // ones.
  note_unflushed(r->host, durable);
  if (!step()) {
    ::close(fd);
    return os_fail(win_error(kErrorNotReady));
  }
  std::size_t done = 0;
  // The host may take fewer bytes than offered; done counts those it took.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      return os_fail(from_errno(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (!step()) {
    ::close(fd);
    return os_fail(win_error(kErrorNotReady));
  }
  if (flush) {
    // The file leaves the unflushed list only once fsync has succeeded, and before the next
    // step(), so a cut there keeps the bytes. Without flush it stays listed, and a later cut can
    // still shorten it.
    if (::fsync(fd) != 0) {
      const int err = errno;
      ::close(fd);
      return os_fail(from_errno(err));
    }
    note_flushed(r->host);
    if (!step()) {
      ::close(fd);
      return os_fail(win_error(kErrorNotReady));
    }
  }
  ::close(fd);
  return {};
}

OsStatus SimFiles::rename(std::string_view from, std::string_view to) {
  auto src = resolve(from);
  if (!src) return os_fail(src.error());
  if (auto code = injected(src->key, FileOp::rename)) return os_fail(win_error(*code));
  if (!src->exists) return os_fail(win_error(src->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  auto dst = resolve(to);
  if (!dst) return os_fail(dst.error());
  // A failure planned for either end stops the rename.
  if (auto code = injected(dst->key, FileOp::rename)) return os_fail(win_error(*code));
  if (!dst->parent_exists) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));

  // The new name comes from the caller's text because resolve() has replaced it with the stored
  // spelling. Renaming "a.txt" to "A.txt" finds dst as "a.txt", yet the target has to be "A.txt".
  const auto given_name = winpath::file_name(to);
  if (!given_name) return os_fail(win_error(win::ERROR_INVALID_NAME));
  const fs::path target = dst->host.parent_path() / std::string(*given_name);
  // A change of case alone finds the source itself as destination; that must not count as
  // replacing, or the file would be unlinked below.
  const bool same_entry = dst->exists && dst->host == src->host;
  const bool replacing = dst->exists && !same_entry;
  if (replacing) {
    // Links are not followed: it is the entries themselves that are replaced and moved.
    const FileInfo existing = info_of(dst->host, dst->key, false);
    const FileInfo moving = info_of(src->host, src->key, false);
    if (existing.is_directory() || moving.is_directory() || existing.is_read_only()) {
      return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    }
  }
  // Replacing is one step, as on Windows: the host's rename swaps the entry in place, so a
  // process ended at any moment leaves the old file or the new one, never neither.
  if (::rename(src->host.c_str(), target.c_str()) != 0) return os_fail(from_errno(errno));
  // Noted before step(), so a cut at that step shortens the file under its new name.
  note_renamed(src->host, target);
  if (!step()) return os_fail(win_error(kErrorNotReady));
  // The replaced file spelled in another case is a second host name: it goes once the new one
  // is in place (until then a lookup may still find it, whole).
  if (replacing && dst->host != target) {
    if (::unlink(dst->host.c_str()) != 0) return os_fail(from_errno(errno));
    note_removed(dst->host);
    if (!step()) return os_fail(win_error(kErrorNotReady));
  }

  auto guard = folder_.lock();
  auto& metas = meta_.current();
  // Collected apart and put in after the loop, so that records added under new keys are not met
  // again while it runs.
  std::map<std::string, FileMeta> moved;
  // The backslash keeps "c:\ab" from passing as something inside "c:\a".
  const std::string prefix = src->key + "\\";
  for (auto it = metas.begin(); it != metas.end();) {
    if (it->first == src->key || it->first.starts_with(prefix)) {
      // Swaps the leading part of the key: for a rename of "c:\a" to "c:\b", "c:\a\x.txt" becomes
      // "c:\b" plus "\x.txt".
      moved[dst->key + it->first.substr(src->key.size())] = it->second;
      it = metas.erase(it);
    } else {
      ++it;
    }
  }
  // The replaced file's attributes and planned failures must not pass to the one that takes its
  // place, so they go before the moved records are put in.
  if (!same_entry) metas.erase(dst->key);
  for (auto& [key, m] : moved) metas[key] = m;
  meta_.save();
  return {};
}

OsStatus SimFiles::remove_file(std::string_view path) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::remove)) return os_fail(win_error(*code));
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  // Not followed: a link to a file is removed itself and its target stays. A link to a folder
  // counts as a folder here and is left to remove_dir().
  const FileInfo info = info_of(r->host, r->key, false);
  if (info.is_directory() || info.is_read_only()) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
  if (::unlink(r->host.c_str()) != 0) return os_fail(from_errno(errno));
  note_removed(r->host);
  auto guard = folder_.lock();
  if (meta_.current().erase(r->key) > 0) meta_.save();
  return {};
}

OsStatus SimFiles::remove_dir(std::string_view path) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::remove)) return os_fail(win_error(*code));
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  const FileInfo info = info_of(r->host, r->key, false);
  if (!info.is_directory()) return os_fail(win_error(win::ERROR_DIRECTORY));
  if (info.is_read_only()) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
  // A junction is a symbolic link on the host, which rmdir refuses; unlink takes the link away and
  // leaves the folder it leads to.
  const int rc = info.is_reparse_point() ? ::unlink(r->host.c_str()) : ::rmdir(r->host.c_str());
  if (rc != 0) return os_fail(from_errno(errno));
  forget_meta_below(r->key);
  return {};
}

namespace {

// The folder a descriptor stands for, as the host resolved it when it was opened.
std::optional<std::string> opened_path(int fd) {
  // On Linux this entry leads to the path the kernel holds for the descriptor, with links on the
  // way already resolved. Reading it back shows where the opened folder really is.
  std::error_code ec;
  const fs::path target = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec) return std::nullopt;
  return target.string();
}

// Compares text, so both paths must come from opened_path(). The folder itself counts as below,
// and the added slash keeps "/x/ab" out of "/x/a".
bool lies_below(const std::string& path, const std::string& folder) {
  return path == folder || path.starts_with(folder + "/");
}

}  // namespace

// Deletes an entry only if its folder really lies in removal.within and it is still what the
// caller expects. False means one of these did not hold and nothing was deleted; an error means a
// call failed or Windows would refuse it.
OsResult<bool> SimFiles::remove_within(std::string_view path, const Removal& removal) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::remove)) return os_fail(win_error(*code));
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  auto within = resolve(removal.within);
  if (!within) return os_fail(within.error());
  // The folder being cleaned, opened itself: no link, and where the host finds it now.
  const int root = ::open(within->host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // With O_NOFOLLOW these are the answers for a link or a file where the folder was: the place is
  // no longer the one meant, so the answer is false.
  if (root < 0) return errno == ELOOP || errno == ENOTDIR ? OsResult<bool>(false) : os_fail(from_errno(errno));
  const auto root_path = opened_path(root);
  ::close(root);
  // The entry's own folder, opened: the descriptor stands for the handle the entry is checked
  // and deleted through, wherever the path led by now.
  const int dir = ::open(r->host.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return os_fail(from_errno(errno));
  const std::string name = r->host.filename().string();
  // Every early return after the opening goes through here. The answer is built before the call,
  // so errno has been read by the time close could change it.
  const auto close_dir = [&](OsResult<bool> answer) {
    ::close(dir);
    return answer;
  };
  const auto dir_path = opened_path(dir);
  // A path that cannot be read back counts as outside.
  if (!root_path || !dir_path || !lies_below(*dir_path, *root_path)) return close_dir(false);
  struct stat st {};
  // Looked up relative to the opened folder, so changes to the path above it no longer matter.
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return close_dir(os_fail(from_errno(errno)));
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) != removal.directory) return close_dir(false);
  const FileInfo info = info_of(r->host, r->key, false);
  if (info.is_reparse_point() || (removal.wanted && !removal.wanted(info))) return close_dir(false);
  const bool read_only = info.is_read_only();
  // Read-only is only a recorded attribute, which the host's unlink does not heed. With
  // clear_read_only it is enough to pass this check, as the record goes with the file; a read-only
  // folder is refused in any case.
  if (read_only && (removal.directory || !removal.clear_read_only)) {
    return close_dir(os_fail(win_error(win::ERROR_ACCESS_DENIED)));
  }
  if (::unlinkat(dir, name.c_str(), removal.directory ? AT_REMOVEDIR : 0) != 0) {
    const int err = errno;
    // POSIX allows either error for a folder that is not empty, and from_errno() would turn EEXIST
    // into "file exists".
    return close_dir(os_fail(err == ENOTEMPTY || err == EEXIST ? win_error(win::ERROR_DIR_NOT_EMPTY) : from_errno(err)));
  }
  ::close(dir);
  forget_meta_below(r->key);
  return true;
}

// A folder gone: what was recorded of it and of everything below it goes too.
void SimFiles::forget_meta_below(const std::string& key) {
  auto guard = folder_.lock();
  auto& metas = meta_.current();
  const std::string prefix = key + "\\";
  const auto before = metas.size();
  std::erase_if(metas, [&](const auto& m) { return m.first == key || m.first.starts_with(prefix); });
  // Saved only when something was dropped, which spares a write for entries without a record.
  if (metas.size() != before) meta_.save();
}

OsStatus SimFiles::create_dir(std::string_view path) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::create_dir)) return os_fail(win_error(*code));
  if (r->exists) return os_fail(win_error(win::ERROR_ALREADY_EXISTS));
  if (!r->parent_exists) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
  if (::mkdir(r->host.c_str(), 0755) != 0) return os_fail(from_errno(errno));
  return {};
}

OsStatus SimFiles::create_dir_all(std::string_view path) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (r->exists) {
    // Followed, so a link to a folder will do; a file in the way is an error.
    if (!info_of(r->host, r->key, true).is_directory()) return os_fail(win_error(win::ERROR_ALREADY_EXISTS));
    return {};
  }
  if (!r->parent_exists) {
    const auto up = winpath::parent(path);
    // There is nothing further up to create.
    if (!up) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
    if (auto ok = create_dir_all(*up); !ok) return ok;
  }
  auto made = create_dir(path);
  if (!made && made.error().code == win::ERROR_ALREADY_EXISTS) return {};
  return made;
}

OsStatus SimFiles::set_attributes(std::string_view path, std::uint32_t attributes) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (auto code = injected(r->key, FileOp::set_attributes)) return os_fail(win_error(*code));
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  auto guard = folder_.lock();
  // Creates the record if there is none, which also ends the default archive bit host_info() gives
  // files without one.
  FileMeta& m = meta_.current()[r->key];
  // The caller's set replaces the old one whole, except for the reparse mark. Passing 0 clears
  // everything settable, and the file is then reported as NORMAL.
  m.attributes = (attributes & kSettableAttributes) | (m.attributes & file_attr::REPARSE_POINT);
  meta_.save();
  return {};
}

// False means the power is gone and the caller must stop with "not ready". The hook runs before
// the lock is taken, so it may cut the power itself, and this same step then sees it.
bool SimFiles::step() {
  if (step_hook_) step_hook_();
  std::lock_guard lock(power_mutex_);
  if (powered_off_) return false;
  // With 3 to go, two steps pass and the third cuts. The -1 set elsewhere means no cut is planned.
  if (steps_to_cut_ > 0 && --steps_to_cut_ == 0) {
    cut_power_locked();
    return false;
  }
  return true;
}

// Zero or less cuts at once; otherwise the count replaces any earlier one.
void SimFiles::cut_power_after(int steps) {
  std::lock_guard lock(power_mutex_);
  if (steps <= 0) {
    cut_power_locked();
  } else {
    steps_to_cut_ = steps;
  }
}

// Files stay as the cut left them; only the calls work again.
void SimFiles::restore_power() {
  std::lock_guard lock(power_mutex_);
  powered_off_ = false;
  steps_to_cut_ = -1;
}

// The caller must hold power_mutex_. Shortens each unflushed file to its durable length, then
// forgets them all, since what is left is on the disk.
void SimFiles::cut_power_locked() {
  for (const auto& [host, durable] : unflushed_) {
    struct stat st {};
    // Files that are gone or no longer than their durable length are left alone, since truncate
    // would lengthen a shorter one with zeros.
    if (::stat(host.c_str(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > durable) {
      (void)::truncate(host.c_str(), static_cast<off_t>(durable));
    }
  }
  unflushed_.clear();
  steps_to_cut_ = -1;
  powered_off_ = true;
}

bool SimFiles::powered() {
  std::lock_guard lock(power_mutex_);
  return !powered_off_;
}

void SimFiles::note_unflushed(const fs::path& host, std::uint64_t durable) {
  std::lock_guard lock(power_mutex_);
  const auto [it, added] = unflushed_.try_emplace(host, durable);
  // The smaller length wins: after unflushed appends at 100 and then 120 bytes, only the first 100
  // were ever on the disk.
  if (!added) it->second = std::min(it->second, durable);
}

void SimFiles::note_flushed(const fs::path& host) {
  std::lock_guard lock(power_mutex_);
  // fsync covers the whole file, so earlier writes that were not flushed are settled as well.
  unflushed_.erase(host);
}

// The unflushed state goes with the file (or with each file of a folder) to its new name; what
// was unflushed in a file it replaces is gone with that file.
void SimFiles::note_renamed(const fs::path& from, const fs::path& to) {
  std::lock_guard lock(power_mutex_);
  // Done before the moved entries are put in, or it would drop the one just given this name.
  unflushed_.erase(to);
  const std::string inside = from.native() + "/";
  std::vector<std::pair<fs::path, std::uint64_t>> moved;
  for (auto it = unflushed_.begin(); it != unflushed_.end();) {
    // A reference into the map entry, so it is used before the entry is erased.
    const std::string& name = it->first.native();
    if (name == from.native()) {
      moved.emplace_back(to, it->second);
    } else if (name.starts_with(inside)) {
      moved.emplace_back(to / name.substr(inside.size()), it->second);
    } else {
      ++it;
      continue;
    }
    it = unflushed_.erase(it);
  }
  for (auto& [host, durable] : moved) unflushed_[host] = durable;
}

void SimFiles::note_removed(const fs::path& host) {
  std::lock_guard lock(power_mutex_);
  // Otherwise a later file of the same name could be cut down to the old one's length.
  unflushed_.erase(host);
}

// A code of 0 lifts the failure again. The entry need not exist, but a path that cannot be
// resolved throws, unlike in the file calls.
void SimFiles::inject_failure(std::string_view path, FileOp op, std::uint32_t code) {
  auto r = resolve(path);
  if (!r) throw std::runtime_error("cannot resolve " + std::string(path));
  auto guard = folder_.lock();
  FileMeta& m = meta_.current()[r->key];
  if (code == 0) {
    m.failures.erase(op_name(op));
  } else {
    m.failures[op_name(op)] = code;
  }
  meta_.save();
}

// The target need not exist, which allows dangling links, but its drive must, since it is resolved
// like any path.
OsStatus SimFiles::make_link(std::string_view path, std::string_view target, std::uint32_t reparse_tag) {
  auto link = resolve(path);
  if (!link) return os_fail(link.error());
  auto dest = resolve(target);
  if (!dest) return os_fail(dest.error());
  if (link->exists) return os_fail(win_error(win::ERROR_ALREADY_EXISTS));
  if (!link->parent_exists) return os_fail(win_error(win::ERROR_PATH_NOT_FOUND));
  std::error_code ec;
  // Made absolute because the host reads a relative target from the link's own folder.
  fs::create_symlink(fs::absolute(dest->host), link->host, ec);
  if (ec) return os_fail(from_errno(ec.value()));
  auto guard = folder_.lock();
  FileMeta& m = meta_.current()[link->key];
  // A tag of 0 leaves the choice to host_info(), which goes by what the link leads to.
  m.reparse_tag = reparse_tag;
  meta_.save();
  return {};
}

OsStatus SimFiles::set_modified(std::string_view path, std::int64_t modified_ms) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (!r->exists) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  struct timespec times[2];
  // Rounded down, so a time before 1970 keeps its milliseconds in [0, 1000).
  const std::int64_t ms = ((modified_ms % 1000) + 1000) % 1000;
  // For -1 ms the remainder is 999, which gives -1 s and 999000000 ns.
  times[0].tv_sec = static_cast<time_t>((modified_ms - ms) / 1000);
  times[0].tv_nsec = static_cast<long>(ms * 1000000);
  // The access time is set along with the last-write time.
  times[1] = times[0];
  // For a link, the link itself is dated and not its target.
  if (::utimensat(AT_FDCWD, r->host.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return os_fail(from_errno(errno));
  return {};
}

// Empty only when the path cannot be resolved; for an entry that does not exist it is where it
// would be created.
std::optional<std::string> SimFiles::native_path(std::string_view path) {
  auto host = host_path(path);
  if (!host) return std::nullopt;
  return host->string();
}

OsResult<std::string> SimFiles::long_path(std::string_view path) {
  auto r = resolve(path);
  if (!r) return os_fail(r.error());
  if (!r->exists) return os_fail(win_error(r->parent_exists ? win::ERROR_FILE_NOT_FOUND : win::ERROR_PATH_NOT_FOUND));
  // The path as resolve() rebuilt it: short names expanded, names in their stored case, "." and
  // ".." gone and a verbatim prefix dropped.
  return r->path;
}

std::optional<fs::path> SimFiles::host_path(std::string_view path) {
  auto r = resolve(path);
  if (!r) return std::nullopt;
  return r->host;
}

// Goes over the entries in passes: files and folders, then links, then times, attributes and
// planned failures. A refused step throws with the entry's name, and what was made before it
// stays.
void SimFiles::seed(const json& files, std::int64_t now_ms) {
  constexpr std::uint64_t kLargestSize = 1ull << 40;  // a terabyte: sparse on the host
  constexpr double kOldestDays = 1000.0 * 366;
  constexpr std::size_t kMaxPath = 260;  // MAX_PATH, the terminator included
  const auto where_of = [](const std::string& path) { return "files[" + path + "]"; };
  const auto check = [](const OsStatus& s, const std::string& where) {
    if (!s) throw MachineFileError(where, "cannot be made: " + s.error().text());
  };
  // Everything is created first and dated last: creating an entry would move its folder's
  // last-write time, and a machine file may date a folder as well as what it holds.
  std::vector<std::pair<std::string, const json*>> links;
  for (const auto& [path, desc] : files.items()) {
    const std::string where = where_of(path);
    // The program is not long-path aware: Windows refuses it a longer path, and a path of
    // thousands of folders would take the host minutes to make.
    if (utf8_to_utf16_lossy(path).size() >= kMaxPath) {
      // The terminator takes one of the 260 places, so 259 UTF-16 units pass and 260 do not.
      throw MachineFileError(where, "is longer than a path Windows takes (259 characters)");
    }
    if (!desc.is_string() && !desc.is_object()) throw MachineFileError(where, "must be a text or an object");
    const bool dir = path.ends_with("\\") || field_bool(desc, "dir", false, where);
    if (desc.is_object() && desc.contains("link_to")) {
      links.emplace_back(path, &desc);
      continue;
    }
    if (dir) {
      check(create_dir_all(path), where);
    } else {
      if (const auto up = winpath::parent(path)) check(create_dir_all(*up), where);
      // The first of "text", "hex" and "utf16le_bom" that is present gives the content; with none
      // of them the file is empty.
      std::string content;
      if (desc.is_string()) {
        content = desc.get<std::string>();
      } else if (const json* text = find_field(desc, "text")) {
        content = as_string(*text, where + ".text");
      } else if (const json* hex = find_field(desc, "hex")) {
        const auto bytes = hex_decode(as_string(*hex, where + ".hex"));
        if (!bytes) throw MachineFileError(where + ".hex", "is not hexadecimal");
        content = *bytes;
      } else if (const json* utf16 = find_field(desc, "utf16le_bom")) {
        content = "\xFF\xFE" + utf8_to_utf16le_bytes(as_string(*utf16, where + ".utf16le_bom"));
      }
      check(write(path, content, WriteMode::create_or_truncate, false), where);
      // Applied after the content, which it cuts or extends with zeros; the host need not store
      // the zeros.
      if (const json* size = find_field(desc, "size")) {
        const std::uint64_t bytes = as_u64(*size, where + ".size");
        if (bytes > kLargestSize) throw MachineFileError(where + ".size", "must be at most a terabyte");
        const auto host = host_path(path);
        if (!host || ::truncate(host->c_str(), static_cast<off_t>(bytes)) != 0) {
          throw MachineFileError(where, "cannot be made " + std::to_string(bytes) + " bytes long");
        }
      }
    }
  }
  // Links wait until the files and folders exist, because the host link holds the target's stored
  // spelling, which resolve() can only find once the target is there.
  for (const auto& [path, desc] : links) {
    const std::string where = where_of(path);
    if (const auto up = winpath::parent(path)) check(create_dir_all(*up), where);
    check(make_link(path, as_string((*desc)["link_to"], where + ".link_to"), field_u32(*desc, "reparse_tag", 0, where)),
          where);
  }
  for (const auto& [path, desc] : files.items()) {
    if (!desc.is_object()) continue;
    const std::string where = where_of(path);
    if (desc.contains("age_days")) {
      const double days = as_number(desc["age_days"], where + ".age_days", 0, kOldestDays);
      // 1.5 days are 129600000 ms before now_ms. If "modified_ms" is given as well it is set
      // afterwards and wins.
      check(set_modified(path, now_ms - static_cast<std::int64_t>(days * 86400000.0)), where);
    }
    if (desc.contains("modified_ms")) {
      // From 1601, where Windows file times start, to the year 30000.
      check(set_modified(path, as_integer(desc["modified_ms"], where + ".modified_ms", -11'644'473'600'000LL,
                                          884'541'340'800'000LL)),
            where);
    }
    // Set once all content is written, since write() refuses a read-only file. An empty list is
    // still a setting: it takes away the default archive bit.
    if (desc.contains("attributes")) {
      std::uint32_t attrs = 0;
      for (const std::string& name : as_strings(desc["attributes"], where + ".attributes")) {
        if (name == "readonly") {
          attrs |= file_attr::READONLY;
        } else if (name == "hidden") {
          attrs |= file_attr::HIDDEN;
        } else if (name == "system") {
          attrs |= file_attr::SYSTEM;
        } else if (name == "archive") {
          attrs |= file_attr::ARCHIVE;
        } else {
          throw MachineFileError(where + ".attributes", "holds an unknown attribute: " + name);
        }
      }
      check(set_attributes(path, attrs), where);
    }
    // Comes last for the entry, or a failure planned for set_attributes would stop the call just
    // above.
    for (const auto& [op, code] : section(desc, "fail", where).items()) {
      const auto which = op_from_name(op);
      if (!which) throw MachineFileError(where + ".fail", "names an unknown file operation: " + op);
      inject_failure(path, *which, as_u32(code, where + ".fail." + op));
    }
  }
  // The machine's files were on its disk before anything ran: none of them waits for a flush.
  std::lock_guard lock(power_mutex_);
  // The files were written without a flush, so without this the first power cut would empty them.
  unflushed_.clear();
}

}  // namespace quorvel::platform::sim
