#pragma once

// The check-up report: the findings with their severities, texts and one-click fixes, the
// score that sums them up, and their order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.hpp"
#include "hardware/display_probe.hpp"

namespace quorvel {

enum class Severity { critical, warning, info, good };
enum class Category { display, hardware, windows, storage, health };

// What the receiver of the report does with a fix's target.
enum class FixKind {
  refresh,  // set the display of `displays` with this device to its highest rate
  admin,    // run_fix with this id
  tweak,    // apply_tweak with this id
  open,     // open_external with this address
  page,     // go to this page of the interface
};

[[nodiscard]] std::string_view severity_name(Severity severity);
[[nodiscard]] std::string_view category_name(Category category);
[[nodiscard]] std::string_view fix_kind_name(FixKind kind);

struct FindingFix {
  FixKind kind = FixKind::page;
  std::string target;
  std::string label;  // the button's caption

  bool operator==(const FindingFix&) const = default;
};

struct Finding {
  std::string id;
  Severity severity = Severity::info;
  Category category = Category::windows;
  std::string title;
  std::string detail;
  std::optional<std::string> impact;  // the expected gain
  std::optional<FindingFix> fix;

  bool operator==(const Finding&) const = default;
};

struct ScanReport {
  std::uint8_t score = 100;     // 5 to 100
  std::uint64_t scannedAt = 0;  // Unix seconds when the report was finished
  std::string model;            // the PC's maker and model, empty when the inventory failed
  std::vector<Finding> findings;
  std::vector<DisplayInfo> displays;  // as listed during the build; "refresh" fixes name one

  bool operator==(const ScanReport&) const = default;
};

// {"kind", "target", "label"}.
[[nodiscard]] Json to_json(const FindingFix& fix);
// {"id", "severity", "category", "title", "detail", "impact", "fix"}; impact and fix null when
// absent.
[[nodiscard]] Json to_json(const Finding& finding);
// {"score", "scannedAt", "model", "findings", "displays"}.
[[nodiscard]] Json to_json(const ScanReport& report);

// The findings sort's order: critical, warning, info, good.
[[nodiscard]] bool severity_order(Severity a, Severity b);

// What a finding of this severity costs the score: 18, 7, 2 or 0.
[[nodiscard]] std::uint32_t severity_penalty(Severity severity);

// 100 minus the penalties, the sum counted as at most 100, and never below 5.
[[nodiscard]] std::uint8_t scan_score(const std::vector<Finding>& findings);

// Stable by severity, so findings of equal severity keep the order of their checks.
void sort_findings(std::vector<Finding>& findings);

// The one way a check adds a finding.
class Findings {
 public:
  void add(std::string id, Severity severity, Category category, std::string title, std::string detail,
           std::optional<std::string> impact = std::nullopt, std::optional<FindingFix> fix = std::nullopt);

  [[nodiscard]] const std::vector<Finding>& list() const { return list_; }
  [[nodiscard]] std::vector<Finding> take() { return std::move(list_); }

 private:
  std::vector<Finding> list_;
};

}  // namespace quorvel
