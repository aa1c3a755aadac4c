// Not built yet on Windows: every call answers ERROR_CALL_NOT_IMPLEMENTED.

#include <memory>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>

namespace quorvel::platform::win32 {
namespace {

class WinCounters final : public Counters {
 public:
  OsResult<PdhQuery> open_query() override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<PdhCounter> add_english_counter(PdhQuery, std::string_view) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsStatus collect_query_data(PdhQuery) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<PdhValue> get_formatted_counter_value(PdhCounter) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
  OsResult<std::vector<PdhItem>> get_formatted_counter_array(PdhCounter, std::uint32_t&) override {
    return fail_code(ERROR_CALL_NOT_IMPLEMENTED);
  }
  OsStatus close_query(PdhQuery) override { return fail_code(ERROR_CALL_NOT_IMPLEMENTED); }
};

}  // namespace

std::unique_ptr<Counters> make_counters() { return std::make_unique<WinCounters>(); }

}  // namespace quorvel::platform::win32
