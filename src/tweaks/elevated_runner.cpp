#include "tweaks/elevated_runner.hpp"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <limits>

#include "common/text.hpp"
#include "common/utf.hpp"
#include "common/winpath.hpp"
#include "tweaks/elevated_executor.hpp"

namespace quorvel {
namespace {

constexpr std::uint32_t kCancelledHresult = 0x800704C7;  // ERROR_CANCELLED: the prompt was declined
constexpr int kNameAttempts = 1000;

// The millisecond stamp of a result-file name: the clock's, but never one this process has
// already used, so two batches started in the same millisecond get two files.
std::uint64_t next_result_stamp(std::uint64_t now_ms) {
  static std::atomic<std::uint64_t> last{std::numeric_limits<std::uint64_t>::max()};
  std::uint64_t previous = last.load();
  std::uint64_t next = 0;
  do {
    next = previous == std::numeric_limits<std::uint64_t>::max() ? now_ms : std::max(now_ms, previous + 1);
  } while (!last.compare_exchange_weak(previous, next));
  return next;
}


// A result path in the temporary folder that no file takes yet: a file left from an earlier
// process with the same id must not be read as this batch's answer.
Result<std::string> new_result_path(platform::Machine& machine) {
  auto temp = machine.env().temp_directory();
  if (!temp) return fail(temp.error().text());
  const std::uint32_t pid = machine.processes().current_pid();
  std::string path;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    path = winpath::join(*temp, elevated_result_name(pid, next_result_stamp(platform::unix_millis(machine.clock().now()))));
    if (!machine.files().link_metadata(path)) break;
  }
  return path;
}

std::string elevation_failure(const platform::OsError& error, std::uint32_t hresult) {
  if (trim(error.message).empty()) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08" PRIX32, hresult);
    return code;
  }
  return platform::OsError{hresult, error.message}.hex_text();
}

}  // namespace

std::uint32_t hresult_from_win32(std::uint32_t code) {
  if (static_cast<std::int32_t>(code) <= 0) return code;
  return 0x80070000u | (code & 0xFFFFu);
}

Result<std::string> elevated_outcome(std::uint32_t exit_code, std::string_view result_text) {
  const std::size_t line_feed = result_text.find('\n');
  const std::string_view head = trim(result_text.substr(0, line_feed));
  const std::string_view rest = line_feed == std::string_view::npos ? std::string_view() : trim(result_text.substr(line_feed + 1));
  if (exit_code == 0 && head == "ok") return std::string(rest);
  if (head == "erro") return fail(std::string(rest));
  return fail("A tarefa de administrador falhou (código " + std::to_string(exit_code) + ").");
}

Result<std::string> run_elevated(platform::Machine& machine, std::vector<Op> batch) {
  if (machine.shell().is_admin()) {
    // Administrator work in this process: libraries load as in the elevated instance, from the
    // system folder only.
    (void)machine.shell().restrict_library_loading();
    return execute_ops(machine, batch);
  }

  auto result_path = new_result_path(machine);
  if (!result_path) return tl::unexpected(result_path.error());
  const Payload payload{std::move(batch), *result_path};

  auto exe = machine.processes().current_exe();
  if (!exe) return fail(exe.error().text());
  const std::string parameters = std::string(kElevatedSwitch) + " " + encode_payload(payload);

  auto ran = machine.shell().run_as_admin(*exe, parameters);
  if (!ran) {
    const std::uint32_t hresult = hresult_from_win32(ran.error().code);
    if (hresult == kCancelledHresult) return fail("Permissão de administrador negada.");
    return fail_with_cause("Não foi possível pedir permissão de administrador", elevation_failure(ran.error(), hresult));
  }
  if (!*ran) return fail("O Windows não iniciou a tarefa de administrador.");

  // Read first, delete second, whatever the file holds.
  std::string text;
  if (auto read = machine.files().read(*result_path); read && is_valid_utf8(*read)) text = std::move(*read);
  (void)machine.files().remove_file(*result_path);
  return elevated_outcome(**ran, text);
}

}  // namespace quorvel
