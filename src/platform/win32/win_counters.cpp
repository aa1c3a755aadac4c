// Performance counters through PDH. The seam's query and counter handles are PDH's own
// (PDH_HQUERY, PDH_HCOUNTER) carried as 64-bit numbers: PDH checks every handle it is given, so
// a closed one answers PDH_INVALID_HANDLE without a table of ours.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win32/win32_machine.hpp"
#include "platform/win32/win_error.hpp"
#include "platform/win32/win_text.hpp"

// After the seam's headers: win32_machine.hpp says why.
#include <windows.h>
#include <pdh.h>
#include <pdhmsg.h>

namespace quorvel::platform::win32 {
namespace {

static_assert(sizeof(PDH_HQUERY) <= sizeof(PdhQuery) && sizeof(PDH_HCOUNTER) <= sizeof(PdhCounter));

PDH_HQUERY query_of(PdhQuery query) { return reinterpret_cast<PDH_HQUERY>(static_cast<std::uintptr_t>(query)); }
PDH_HCOUNTER counter_of(PdhCounter counter) {
  return reinterpret_cast<PDH_HCOUNTER>(static_cast<std::uintptr_t>(counter));
}

// PDH's statuses have their texts in pdh.dll, which this program links.
tl::unexpected<OsError> fail_pdh(PDH_STATUS status) {
  return os_fail(module_error(GetModuleHandleW(L"pdh.dll"), static_cast<std::uint32_t>(status)));
}

class WinCounters final : public Counters {
 public:
  OsResult<PdhQuery> open_query() override {
    PDH_HQUERY query = nullptr;
    const PDH_STATUS status = PdhOpenQueryW(nullptr, 0, &query);
    if (status != ERROR_SUCCESS) return fail_pdh(status);
    return static_cast<PdhQuery>(reinterpret_cast<std::uintptr_t>(query));
  }

  OsResult<PdhCounter> add_english_counter(PdhQuery query, std::string_view path) override {
    PDH_HCOUNTER counter = nullptr;
    const PDH_STATUS status = PdhAddEnglishCounterW(query_of(query), wide(path).c_str(), 0, &counter);
    if (status != ERROR_SUCCESS) return fail_pdh(status);
    return static_cast<PdhCounter>(reinterpret_cast<std::uintptr_t>(counter));
  }

  OsStatus collect_query_data(PdhQuery query) override {
    const PDH_STATUS status = PdhCollectQueryData(query_of(query));
    if (status != ERROR_SUCCESS) return fail_pdh(status);
    return {};
  }

  OsResult<PdhValue> get_formatted_counter_value(PdhCounter counter) override {
    PDH_FMT_COUNTERVALUE value{};
    value.CStatus = PDH_CSTATUS_VALID_DATA;
    const PDH_STATUS status = PdhGetFormattedCounterValue(counter_of(counter), PDH_FMT_DOUBLE, nullptr, &value);
    if (status == ERROR_SUCCESS) return PdhValue{static_cast<std::uint32_t>(value.CStatus), value.doubleValue};
    // A counter without a value to show (a rate counter read once) fails the call with
    // PDH_INVALID_DATA, its own status set in CStatus: that status is the seam's answer.
    if (status == static_cast<PDH_STATUS>(PDH_INVALID_DATA) && value.CStatus != PDH_CSTATUS_VALID_DATA && value.CStatus != PDH_CSTATUS_NEW_DATA) {
      return PdhValue{static_cast<std::uint32_t>(value.CStatus), 0};
    }
    return fail_pdh(status);
  }

  OsResult<std::vector<PdhItem>> get_formatted_counter_array(PdhCounter counter, std::uint32_t& buffer_bytes) override {
    // Whole 8-byte words: the items hold doubles.
    std::vector<std::uint64_t> buffer((buffer_bytes + 7) / 8);
    DWORD bytes = buffer_bytes;
    DWORD count = 0;
    auto* items = buffer.empty() ? nullptr : reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.data());
    PDH_STATUS status = PdhGetFormattedCounterArrayW(counter_of(counter), PDH_FMT_DOUBLE, &bytes, &count, items);
    if (status == static_cast<PDH_STATUS>(PDH_MORE_DATA) && buffer_bytes != 0) {
      // PDH answers the size it needs reliably only when given none.
      bytes = 0;
      count = 0;
      status = PdhGetFormattedCounterArrayW(counter_of(counter), PDH_FMT_DOUBLE, &bytes, &count, nullptr);
    }
    if (status == static_cast<PDH_STATUS>(PDH_MORE_DATA)) {
      // Needing no room means there is no instance: no items, whatever the size.
      if (bytes == 0) return std::vector<PdhItem>{};
      // Never the size the caller already gave, which would have it ask again with the same.
      buffer_bytes = std::max<std::uint32_t>(bytes, buffer_bytes + 1);
      return fail_pdh(status);
    }
    if (status == ERROR_SUCCESS && items == nullptr) count = 0;
    if (status != ERROR_SUCCESS) return fail_pdh(status);
    std::vector<PdhItem> out;
    out.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
      PdhItem item;
      if (items[i].szName != nullptr) {
        item.name = narrow_strict(std::wstring_view(items[i].szName)).value_or("");
      }
      item.value = PdhValue{static_cast<std::uint32_t>(items[i].FmtValue.CStatus), items[i].FmtValue.doubleValue};
      out.push_back(std::move(item));
    }
    return out;
  }

  OsStatus close_query(PdhQuery query) override {
    const PDH_STATUS status = PdhCloseQuery(query_of(query));
    if (status != ERROR_SUCCESS) return fail_pdh(status);
    return {};
  }
};

}  // namespace

std::unique_ptr<Counters> make_counters() { return std::make_unique<WinCounters>(); }

}  // namespace quorvel::platform::win32
