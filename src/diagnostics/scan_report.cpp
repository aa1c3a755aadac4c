/*
 * Scores and orders findings and writes the report as JSON. `severity_rank` and `severity_penalty`
 * are separate tables: the first sets the place in the list, the second the cost to the score.
 * `Findings` collects in the order of the calls, and `sort_findings` keeps that order for ties.
 * The score depends on the severities alone, so scoring before or after the sort gives the same
 * number.
 */
#include "diagnostics/scan_report.hpp"

#include <algorithm>

namespace quorvel {

std::string_view severity_name(Severity severity) {
  switch (severity) {
    case Severity::critical: return "critical";
    case Severity::warning: return "warning";
    case Severity::info: return "info";
    case Severity::good: return "good";
  }
  // Reached only by a value outside the enumerators, for example from a cast. With no `default`
  // label, a compiler can warn when a new severity has no case.
  return "good";
}

std::string_view category_name(Category category) {
  switch (category) {
    case Category::display: return "display";
    case Category::hardware: return "hardware";
    case Category::windows: return "windows";
    case Category::storage: return "storage";
    case Category::health: return "health";
  }
  return "windows";
}

std::string_view fix_kind_name(FixKind kind) {
  switch (kind) {
    case FixKind::refresh: return "refresh";
    case FixKind::admin: return "admin";
    case FixKind::tweak: return "tweak";
    case FixKind::open: return "open";
    case FixKind::page: return "page";
  }
  return "page";
}

Json to_json(const FindingFix& fix) {
  Json j = Json::object();
  j["kind"] = fix_kind_name(fix.kind);
  j["target"] = fix.target;
  j["label"] = fix.label;
  return j;
}

Json to_json(const Finding& finding) {
  Json j = Json::object();
  j["id"] = finding.id;
  j["severity"] = severity_name(finding.severity);
  j["category"] = category_name(finding.category);
  j["title"] = finding.title;
  j["detail"] = finding.detail;
  j["impact"] = finding.impact ? Json(*finding.impact) : Json(nullptr);
  j["fix"] = finding.fix ? to_json(*finding.fix) : Json(nullptr);
  return j;
}

Json to_json(const ScanReport& report) {
  Json j = Json::object();
  j["score"] = report.score;
  j["scannedAt"] = report.scannedAt;
  j["model"] = report.model;
  // Set to an array first, so a report without findings writes [] here; the displays are treated
  // the same way.
  j["findings"] = Json::array();
  for (const Finding& f : report.findings) j["findings"].push_back(to_json(f));
  j["displays"] = Json::array();
  for (const DisplayInfo& d : report.displays) j["displays"].push_back(to_json(d));
  return j;
}

namespace {

int severity_rank(Severity severity) {
  switch (severity) {
    case Severity::critical: return 0;
    case Severity::warning: return 1;
    case Severity::info: return 2;
    case Severity::good: return 3;
  }
  return 3;
}

}  // namespace

bool severity_order(Severity a, Severity b) { return severity_rank(a) < severity_rank(b); }

std::uint32_t severity_penalty(Severity severity) {
  switch (severity) {
    case Severity::critical: return 18;
    case Severity::warning: return 7;
    case Severity::info: return 2;
    case Severity::good: return 0;
  }
  return 0;
}

std::uint8_t scan_score(const std::vector<Finding>& findings) {
  std::uint32_t penalty = 0;
  // Capping at each step keeps the sum from overflowing and `100 - penalty` from wrapping around
  // in unsigned arithmetic. One critical, two warnings and one info cost 18 + 14 + 2 = 34 and
  // score 66; six criticals reach 108, are cut to 100 and score 5.
  for (const Finding& f : findings) penalty = std::min<std::uint32_t>(100, penalty + severity_penalty(f.severity));
  return static_cast<std::uint8_t>(std::max<std::uint32_t>(5, 100 - penalty));
}

void sort_findings(std::vector<Finding>& findings) {
  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return severity_order(a.severity, b.severity); });
}

void Findings::add(std::string id, Severity severity, Category category, std::string title, std::string detail,
                   std::optional<std::string> impact, std::optional<FindingFix> fix) {
  list_.push_back(Finding{std::move(id), severity, category, std::move(title), std::move(detail), std::move(impact),
                          std::move(fix)});
}

}  // namespace quorvel
