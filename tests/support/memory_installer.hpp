#pragma once

// An update's installer file held in memory, for checking downloads without a PC: it answers
// reads in pieces no larger than it is told, can be made to fail its reads, and records its
// start.

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "platform/shell.hpp"

namespace quorvel::testing {

class MemoryInstallerFile final : public platform::InstallerFile {
 public:
  explicit MemoryInstallerFile(std::string bytes = {}, std::size_t piece = std::numeric_limits<std::size_t>::max())
      : bytes_(std::move(bytes)), piece_(std::max<std::size_t>(piece, 1)) {}

  platform::OsStatus append(std::string_view bytes) override {
    bytes_.append(bytes);
    return {};
  }

  platform::OsResult<std::size_t> read(std::uint64_t offset, char* buffer, std::size_t capacity) override {
    if (read_failure) return platform::os_fail(*read_failure);
    if (offset >= bytes_.size()) return std::size_t{0};
    const std::size_t n = std::min({capacity, piece_, bytes_.size() - static_cast<std::size_t>(offset)});
    std::memcpy(buffer, bytes_.data() + offset, n);
    return n;
  }

  platform::OsResult<platform::FileIdentity> identity() override { return platform::FileIdentity{}; }

  platform::OsStatus seal() override { return {}; }

  platform::OsStatus start(std::string_view parameters) override {
    started = std::string(parameters);
    return {};
  }

  platform::OsStatus start_elevated(std::string_view parameters) override { return start(parameters); }

  [[nodiscard]] const std::string& bytes() const { return bytes_; }

  std::optional<platform::OsError> read_failure;
  std::optional<std::string> started;  // the parameter text, once started

 private:
  std::string bytes_;
  std::size_t piece_;
};

}  // namespace quorvel::testing
