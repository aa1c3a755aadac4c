/*
 * Answers the simulated PC's shell calls mostly by recording them: opened targets, elevation
 * requests and installer starts go into separate JSON logs in the state folder, and the query
 * methods read them back. The constructor turns the machine description into fixed answers, such
 * as which targets fail and how the elevation prompt is answered. An accepted elevation is the
 * exception: it starts a real host process and waits for its exit code. Installers take a longer
 * path: create_installer_file makes a fresh folder and an empty file, and the returned object must
 * be filled with append, then sealed, before either start method accepts it.
 */
#include "platform/sim/sim_shell.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "common/text.hpp"
#include "common/winpath.hpp"
#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_machine.hpp"
#include "platform/sim/win_messages.hpp"

extern char** environ;

namespace quorvel::platform::sim {
using nlohmann::json;

namespace {

constexpr const char* kOpenLog = "shell-log.json";
constexpr const char* kElevationLog = "elevation-log.json";
constexpr const char* kInstallerLog = "installer-log.json";
// Only a name that already exists uses up an attempt; other errors from creating the folder end
// the search at once.
constexpr int kInstallerFolderAttempts = 16;

// The texts of a log document of the state folder, oldest first.
std::vector<std::string> read_log(StateFolder& state, const char* name) {
  // A log that was never written reads as "[]", so callers get an empty vector, not an error.
  auto guard = state.lock();
  return json::parse(state.read(name).value_or("[]")).get<std::vector<std::string>>();
}

// The lock is held from the read to the write. Without it, two writers could both read the same
// list and the later write would drop the other's entry.
void append_to_log(StateFolder& state, const char* name, std::string_view entry) {
  auto guard = state.lock();
  json log = json::parse(state.read(name).value_or("[]"));
  log.push_back(std::string(entry));
  state.write(name, log.dump(1));
}

// The match is exact and case-sensitive. Other text throws, so a misspelled answer stops the shell
// from being constructed instead of quietly becoming "accept".
Elevation parse_elevation(const std::string& text) {
  if (text == "accept") return Elevation::accept;
  if (text == "decline") return Elevation::decline;
  if (text == "fail") return Elevation::fail;
  if (text == "no_process") return Elevation::no_process;
  throw MachineFileError("user.elevation", "must be accept, decline, fail or no_process, not " + text);
}

// Requiring '=' right after the name keeps QUORVEL_SIM_HOME from also matching a longer name such
// as QUORVEL_SIM_HOME_OLD. The index is in range because a successful strncmp proves the entry has
// at least that many characters, so at worst it reads the terminator.
bool starts_with_variable(const char* entry, std::string_view name) {
  return std::strncmp(entry, name.data(), name.size()) == 0 && entry[name.size()] == '=';
}

// How Windows reports a program that could not be started.
std::uint32_t spawn_error_code(int error) {
  // Errors without a case of their own, such as ENOEXEC or ENOMEM, all become
  // ERROR_BAD_EXE_FORMAT.
  switch (error) {
    case ENOENT:
    case ENOTDIR: return win::ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return win::ERROR_ACCESS_DENIED;
    default: return win::ERROR_BAD_EXE_FORMAT;
  }
}

}  // namespace

std::vector<std::string> split_windows_arguments(std::string_view text) {
  std::vector<std::string> out;
  std::string current;
  // Kept apart from `current` because an argument can be empty: the text "" between blanks sets
  // this flag but adds no character, and must still produce one empty argument.
  bool in_argument = false;
  bool quoted = false;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_argument) out.push_back(std::exchange(current, {}));
      in_argument = false;
      ++i;
      continue;
    }
    in_argument = true;
    if (c == '\\') {
      std::size_t count = 0;
      while (i < text.size() && text[i] == '\\') {
        ++count;
        ++i;
      }
      // Backslashes are special only in front of a quote. Two of them and a quote give one
      // backslash, and the quote is left for the next round, where it opens or closes a quotation.
      // Three and a quote give one backslash and a literal quote, which is consumed here so that
      // it cannot toggle anything.
      if (i < text.size() && text[i] == '"') {
        current.append(count / 2, '\\');
        if (count % 2 == 1) {
          current.push_back('"');
          ++i;
        }
      } else {
        // No quote follows, so every backslash stands for itself and a path such as C:\dir\file
        // passes unchanged.
        current.append(count, '\\');
      }
      continue;
    }
    if (c == '"') {
      // A doubled quote inside a quotation adds one quote and leaves the quotation open: "a""b c"
      // becomes the single argument a"b c.
      if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
        current.push_back('"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  // The last argument has no blank after it to flush it. A quotation still open at the end of the
  // text is accepted and ends here too.
  if (in_argument) out.push_back(std::move(current));
  return out;
}

SimShell::SimShell(SimMachine& machine, json config, std::filesystem::path elevated_exe)
    : machine_(machine), config_(std::move(config)), elevated_exe_(std::move(elevated_exe)) {
  const json& user = section(machine_.machine(), "user");
  elevation_ = parse_elevation(field_string(user, "elevation", "accept", "user"));
  elevation_error_ = field_u32(user, "elevation_error", win::ERROR_ACCESS_DENIED, "user");
  fail_open_ = as_strings(list_section(config_, "fail_open", "shell"), "shell.fail_open");
  // On Linux this link names the running program, so by default the elevated child is another
  // instance of the same host binary.
  if (elevated_exe_.empty()) elevated_exe_ = "/proc/self/exe";
  // start_installer is the only key accepted. Another name throws, so a typo cannot leave a test
  // believing it configured a failure.
  for (const auto& [call, code] : section(config_, "fail").items()) {
    if (call != "start_installer") throw std::runtime_error("machine file: shell.fail names no shell call: " + call);
    installer_failure_ = code.get<std::uint32_t>();
  }
}

OsStatus SimShell::open(std::string_view target) {
  // Checked before the path lookup and the log, so a target refused here is never recorded as
  // opened. The comparison is case-sensitive, and an empty entry would match every target.
  for (const std::string& prefix : fail_open_) {
    if (target.starts_with(prefix)) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }
  const auto prefix = winpath::parse_prefix(target);
  // Only drive paths are looked up. Other targets, such as web addresses, have nothing to check on
  // the simulated disk and go straight to the log.
  if (prefix.kind == winpath::PrefixKind::disk || prefix.kind == winpath::PrefixKind::verbatim_disk) {
    if (!machine_.files().metadata(target)) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  }
  append_to_log(machine_.state(), kOpenLog, target);
  return {};
}

bool SimShell::is_admin() { return machine_.is_admin(); }

std::vector<std::string> SimShell::elevation_requests() { return read_log(machine_.state(), kElevationLog); }

OsResult<std::optional<std::uint32_t>> SimShell::run_as_admin(std::string_view executable, std::string_view parameters) {
  // Windows finds the file before it asks the user anything.
  const auto own = machine_.processes().current_exe();
  // The comparison ignores case, as Windows paths do. A mismatch returns before the request is
  // logged, because no prompt would have appeared.
  if (!own || to_lower(*own) != to_lower(executable)) return os_fail(win_error(win::ERROR_FILE_NOT_FOUND));
  // Logged before the answer is looked at, so declined and failed requests are recorded as well.
  append_to_log(machine_.state(), kElevationLog, parameters);
  switch (elevation_.load()) {
    case Elevation::decline: return os_fail(win_error(win::ERROR_CANCELLED));
    case Elevation::fail: return os_fail(win_error(elevation_error_));
    // Success with an empty optional: the caller must tell this apart both from an error and from
    // an exit code of 0.
    case Elevation::no_process: return std::optional<std::uint32_t>();
    case Elevation::accept: break;
  }
  auto code = start_elevated(split_windows_arguments(parameters));
  if (!code) return os_fail(code.error());
  return std::optional<std::uint32_t>(*code);
}

// Blocks until the child ends. A normal exit gives its exit code, and death by a signal gives 128
// plus the signal number, for example 139 for signal 11.
OsResult<std::uint32_t> SimShell::start_elevated(const std::vector<std::string>& args) {
  const std::string program = elevated_exe_.string();
  std::vector<std::string> argv_text;
  argv_text.push_back(program);
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer into argv_text, so that vector must be complete before this loop: growing
  // it later could move the strings and leave the pointers dangling. env_text and envp below
  // follow the same rule.
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The child opens this same PC; the machine file it was made from is already in the folder.
  std::vector<std::string> env_text;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    // The inherited values are dropped first so that the child's environment holds one definition
    // of each variable, not an old and a new one.
    if (starts_with_variable(*e, "QUORVEL_SIM_HOME") || starts_with_variable(*e, "QUORVEL_SIM_ELEVATED") ||
        starts_with_variable(*e, "QUORVEL_SIM_MACHINE")) {
      continue;
    }
    env_text.emplace_back(*e);
  }
  // Made absolute so that the variable names the same folder whatever directory the child works
  // in.
  env_text.push_back("QUORVEL_SIM_HOME=" + std::filesystem::absolute(machine_.state().root()).string());
  env_text.push_back("QUORVEL_SIM_ELEVATED=1");
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = 0;
  // posix_spawn returns its error number instead of setting errno, and it takes the path as given
  // without searching PATH.
  if (const int error = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()); error != 0) {
    return os_fail(win_error(spawn_error_code(error)));
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return 1u;  // the exit code cannot be read
  }
  if (WIFEXITED(status)) return static_cast<std::uint32_t>(WEXITSTATUS(status));
  // A crashed instance: the code a shell reports for a signal.
  return static_cast<std::uint32_t>(128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0));
}

std::optional<std::uint32_t> SimShell::elevation_refusal() const {
  switch (elevation_.load()) {
    case Elevation::decline: return win::ERROR_CANCELLED;
    case Elevation::fail: return elevation_error_;
    // no_process is not a refusal, so an elevated installer start goes ahead under it, just as
    // under accept.
    case Elevation::no_process:
    case Elevation::accept: break;
  }
  return std::nullopt;
}

OsStatus SimShell::restrict_library_loading() {
  // Nothing to narrow here: the simulated PC loads no libraries by search path.
  library_loading_restricted_ = true;
  return {};
}

std::vector<std::string> SimShell::opened() { return read_log(machine_.state(), kOpenLog); }

namespace {

// A write error of the host as Windows reports it: a full disk, or a device that failed.
OsError host_write_error(int err) { return win_error(err == ENOSPC ? 112u : 31u); }

// The file is a host file under the state folder, held open by its owner from creation to
// start: written through one descriptor, sealed by opening its path again read-only (as Windows
// opens it again by path), identified by the host's device and inode. Only the start is logged,
// as the only thing a Windows PC would show.
class SimInstallerFile final : public InstallerFile {
 public:
  SimInstallerFile(SimMachine& machine, SimShell& shell, std::string folder, std::string program, std::filesystem::path host,
                   int fd, std::optional<std::uint32_t> start_failure)
      : machine_(machine),
        shell_(shell),
        folder_(std::move(folder)),
        program_(std::move(program)),
        host_(std::move(host)),
        fd_(fd),
        start_failure_(start_failure) {}

  // Closes the descriptor, then removes the file before the folder that contains it. Once a start
  // was logged, both stay on disk.
  ~SimInstallerFile() override {
    if (fd_ >= 0) ::close(fd_);
    if (started_) return;
    (void)machine_.files().remove_file(program_);
    (void)machine_.files().remove_dir(folder_);
  }

  OsStatus append(std::string_view bytes) override {
    // Sealing ends writing for good: the descriptor is read-only from then on.
    if (started_ || sealed_ || fd_ < 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    // pwrite may take only part of the bytes, so the loop goes on with the rest at the advanced
    // offset. After an error, size_ still counts what was written, and a later append would
    // continue behind it.
    while (!bytes.empty()) {
      const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(size_));
      if (n < 0) {
        if (errno == EINTR) continue;
        return os_fail(host_write_error(errno));
      }
      size_ += static_cast<std::uint64_t>(n);
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
  }

  // Works before and after sealing. The result may be shorter than `capacity`, and 0 for a
  // non-zero capacity means the end of the file.
  OsResult<std::size_t> read(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    if (fd_ < 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    while (true) {
      const ssize_t n = ::pread(fd_, buffer, capacity, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return os_fail(win_error(31));
    }
  }

  OsResult<FileIdentity> identity() override {
    struct stat st {};
    // fstat looks at the open descriptor, not the path. After seal it therefore describes
    // whichever file the path led to at the reopening.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return os_fail(win_error(win::ERROR_INVALID_HANDLE));
    FileIdentity id;
    id.volume = static_cast<std::uint64_t>(st.st_dev);
    const auto inode = static_cast<std::uint64_t>(st.st_ino);
    std::memcpy(id.id.data(), &inode, sizeof inode);
    return id;
  }

  OsStatus seal() override {
    if (sealed_ || fd_ < 0) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    ::close(fd_);
    // If this open fails, fd_ is negative and sealed_ stays false, so later append, read, seal and
    // start calls are all refused; the destructor still removes the file.
    fd_ = ::open(host_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return os_fail(win_error(errno == ENOENT ? win::ERROR_FILE_NOT_FOUND : win::ERROR_ACCESS_DENIED));
    sealed_ = true;
    return {};
  }

  OsStatus start(std::string_view parameters) override {
    if (started_ || !sealed_) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    // A configured failure leaves started_ false, so the caller can go on to start_elevated with
    // the same sealed file; that method does not consult start_failure_.
    if (start_failure_) return os_fail(win_error(*start_failure_));
    return started(parameters, false);
  }

  OsStatus start_elevated(std::string_view parameters) override {
    if (started_ || !sealed_) return os_fail(win_error(win::ERROR_ACCESS_DENIED));
    // The consent prompt, answered as the machine file's user answers the program's own.
    if (auto refused = shell_.elevation_refusal()) return os_fail(win_error(*refused));
    return started(parameters, true);
  }

 private:
  OsStatus started(std::string_view parameters, bool elevated) {
    auto guard = machine_.state().lock();
    json log = json::parse(machine_.state().read(kInstallerLog).value_or("[]"));
    log.push_back(json{{"program", program_}, {"parameters", std::string(parameters)}, {"elevated", elevated}});
    machine_.state().write(kInstallerLog, log.dump(1));
    // Set only after the log is written. If the write throws, the destructor still treats the file
    // as not started and removes it.
    started_ = true;
    return {};
  }

  // Both references are used after creation, the machine even in the destructor, so machine and
  // shell must outlive this object.
  SimMachine& machine_;
  SimShell& shell_;
  std::string folder_;
  std::string program_;
  std::filesystem::path host_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::optional<std::uint32_t> start_failure_;
  bool sealed_ = false;
  bool started_ = false;
};

}  // namespace

OsResult<std::unique_ptr<InstallerFile>> SimShell::create_installer_file() {
  auto temp = machine_.env().temp_directory();
  if (!temp) return os_fail(temp.error());
  // A folder nobody else made: an existing name (planted or not) is never used.
  std::random_device random;
  std::optional<std::string> folder;
  for (int attempt = 0; attempt < kInstallerFolderAttempts && !folder; ++attempt) {
    char suffix[17];
    // Two 32-bit random values, each padded to eight hexadecimal digits, fill the 16 characters;
    // the 17th byte of the buffer is the terminator.
    std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
    const std::string candidate = winpath::join(*temp, std::string("quorvel-update-") + suffix);
    const auto made = machine_.files().create_dir(candidate);
    if (made) {
      folder = candidate;
    } else if (made.error().code != win::ERROR_ALREADY_EXISTS) {
      return os_fail(made.error());
    }
  }
  if (!folder) return os_fail(win_error(win::ERROR_ALREADY_EXISTS));
  const std::string program = winpath::join(*folder, "quorvel-setup.exe");
  const auto remove_folder = [&] { (void)machine_.files().remove_dir(*folder); };
  // create_new fails if the name exists. From here on, each failing step undoes the earlier ones,
  // so no empty folder is left behind.
  if (auto created = machine_.files().write(program, "", WriteMode::create_new, true); !created) {
    remove_folder();
    return os_fail(created.error());
  }
  const auto host = machine_.sim_files().host_path(program);
  const int fd = host ? ::open(host->c_str(), O_RDWR | O_CLOEXEC) : -1;
  if (fd < 0) {
    // errno is saved before the clean-up calls below, which may overwrite it.
    const int err = host ? errno : ENOENT;
    (void)machine_.files().remove_file(program);
    remove_folder();
    return os_fail(err == ENOENT ? win_error(win::ERROR_FILE_NOT_FOUND) : win_error(win::ERROR_ACCESS_DENIED));
  }
  return std::unique_ptr<InstallerFile>(
      std::make_unique<SimInstallerFile>(machine_, *this, *folder, program, *host, fd, installer_failure_));
}

std::vector<StartedInstaller> SimShell::installers_started() {
  auto guard = machine_.state().lock();
  std::vector<StartedInstaller> out;
  for (const json& entry : json::parse(machine_.state().read(kInstallerLog).value_or("[]"))) {
    // "program" and "parameters" must be present or at() throws; a missing "elevated" counts as
    // false.
    out.push_back({entry.at("program").get<std::string>(), entry.at("parameters").get<std::string>(),
                   entry.value("elevated", false)});
  }
  return out;
}

}  // namespace quorvel::platform::sim
