/*
 * Answers the service's questions to the system with Win32 calls. The private folder and files are
 * created with the attributes of an OwnerOnly object, so their access list is in force from the
 * start. The exceptions made by failure() carry the last Windows error, which the file writers
 * therefore preserve across CloseHandle. A request to stop travels from the console handler
 * through one process-wide event to the thread inside StopRequest::wait().
 */
#include <winsock2.h>
#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "service_os.hpp"

namespace quorvel::account::os {
namespace fs = std::filesystem;

namespace {

// Reads GetLastError itself, so a caller has to leave the failed call's error in place, or put it
// back, before calling this.
std::runtime_error failure(const std::string& what, const fs::path& path) {
  return std::runtime_error(what + " " + path_text(path) + " (Windows error " + std::to_string(GetLastError()) + ")");
}

// A security descriptor whose DACL grants the current user alone full access, protected from
// the ACEs the parent folder would hand down (an administrator keeps the right to take
// ownership, as on any file). Given to a folder, its ACE is inherited by what is made inside.
class OwnerOnly {
 public:
  explicit OwnerOnly(bool inherited_by_children) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
      throw std::runtime_error("cannot read the current user's identity (Windows error " +
                               std::to_string(GetLastError()) + ")");
    }
    // The first call has no buffer and is expected to fail; it only reports the size needed. If it
    // reports none, size stays 0 and the read below counts as failed.
    DWORD size = 0;
    (void)GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    const bool read = size > 0 && GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    CloseHandle(token);
    if (!read) throw std::runtime_error("cannot read the current user's identity");
    // The SID lies inside user_, after the TOKEN_USER that points to it, so user_ must not be
    // resized while sid is in use.
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // Room for the list's header, one entry and the SID. A 28-byte SID gives 8 + 12 + 28 = 48
    // bytes, 4 more than needed, because the entry's own size already counts the SID's first 4
    // bytes.
    const DWORD acl_size = sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(sid);
    acl_.resize(acl_size);
    auto* acl = reinterpret_cast<PACL>(acl_.data());
    // For a folder, both files and subfolders made inside receive the entry; for a file there is
    // nothing to hand down.
    const DWORD inheritance = inherited_by_children ? (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE) : 0;
    if (!InitializeAcl(acl, acl_size, ACL_REVISION) ||
        !AddAccessAllowedAceEx(acl, ACL_REVISION, inheritance, FILE_ALL_ACCESS, sid) ||
        !InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
      throw std::runtime_error("cannot make an owner-only access list (Windows error " +
                               std::to_string(GetLastError()) + ")");
    }
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
  }
  // Not copyable: attributes_ points to descriptor_ and descriptor_ points into acl_, so a copy
  // would still refer to the first object's members.
  OwnerOnly(const OwnerOnly&) = delete;
  OwnerOnly& operator=(const OwnerOnly&) = delete;

  // The pointer is good only while this object lives, so callers keep it in a local variable
  // across the creating call.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

bool write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD wrote = 0;
    // WriteFile takes a 32-bit length, so larger texts go in pieces of at most 1 GiB: 3 GiB takes
    // at least three writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    if (!WriteFile(file, bytes.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
    bytes.remove_prefix(wrote);
  }
  return true;
}

// Made once, on the first call. It is a manual-reset event that starts unset, so a stop asked for
// before wait() is kept, and it stays set afterwards.
HANDLE stop_event() {
  static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

// The system calls this on a thread of its own, so it does no more than set the event. Answering
// TRUE on Ctrl+C keeps the default handler from ending the process before the waiting thread can
// act.
BOOL WINAPI on_console_event(DWORD) {
  SetEvent(stop_event());
  return TRUE;
}

}  // namespace

fs::path default_data_dir() {
  PWSTR folder = nullptr;
  if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder))) {
    // The buffer is to be freed whether or not the call succeeded; freeing null does nothing.
    CoTaskMemFree(folder);
    throw std::runtime_error("cannot find the user's local application data folder (%LOCALAPPDATA%)");
  }
  fs::path dir(folder);
  CoTaskMemFree(folder);
  return dir / L"quorvel-account";
}

fs::path environment_path(const char* name) {
  // Each char is widened by itself, which is right for ASCII names.
  const std::wstring wide(name, name + std::char_traits<char>::length(name));
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  // The size counts the terminating null: 0 means unset and 1 means set but empty.
  if (size <= 1) return {};
  std::wstring value(size, L'\0');
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // On success the length leaves out the null: a 7-character value gives size 8, then length 7. A
  // length of 8 or more means the value grew between the two calls, and it is treated as absent.
  if (length == 0 || length >= size) return {};
  value.resize(length);
  return fs::path(value);
}

void make_private_folder(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec)) return;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  OwnerOnly owner_only(true);
  // As long as the parents exist, a folder that another process made since the check is accepted,
  // with the permissions it has.
  if (!CreateDirectoryW(dir.c_str(), owner_only.attributes()) && GetLastError() != ERROR_ALREADY_EXISTS) {
    throw failure("cannot create the folder", dir);
  }
}

bool create_private_file(const fs::path& path, std::string_view bytes) {
  OwnerOnly owner_only(false);
  // CREATE_NEW tests and creates in one step, and the share mode of 0 keeps others from opening
  // the file until it is closed.
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, owner_only.attributes(), CREATE_NEW,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS) return false;
    throw failure("cannot create", path);
  }
  const bool ok = write_all(file, bytes) && FlushFileBuffers(file);
  // CloseHandle may change the last error, so the write's error is saved here and put back for
  // failure() to report.
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  if (!ok) throw failure("cannot write", path);
  return true;
}

void append_private_file(const fs::path& path, std::string_view bytes) {
  // The attributes matter only when the call below creates the file; one that exists keeps its own
  // access list.
  OwnerOnly owner_only(false);
  // Append access alone: every write lands at the file's end, whoever else writes.
  const HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  owner_only.attributes(), OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw failure("cannot write", path);
  const bool ok = write_all(file, bytes);
  const DWORD error = GetLastError();
  CloseHandle(file);
  SetLastError(error);
  if (!ok) throw failure("cannot write", path);
}

void exclusive_port(socket_t sock) {
  // SO_EXCLUSIVEADDRUSE alone: Windows refuses it on a socket that has SO_REUSEADDR, and with
  // SO_REUSEADDR another program could bind the same port and receive the service's requests.
  BOOL yes = TRUE;
  (void)setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
}

bool can_sign_releases() { return false; }

StopRequest::StopRequest() {
  // The event is made before the handler is registered, so the handler finds it ready at the first
  // Ctrl+C.
  if (stop_event() == nullptr || !SetConsoleCtrlHandler(on_console_event, TRUE)) {
    throw std::runtime_error("cannot wait for Ctrl+C (Windows error " + std::to_string(GetLastError()) + ")");
  }
}

void StopRequest::wait() { WaitForSingleObject(stop_event(), INFINITE); }

}  // namespace quorvel::account::os
