#pragma once

// The C library's number formatting switched to a decimal comma, as the desktop toolkit leaves
// it for a user in Brazil (it sets the C locale from the user's). Text the program writes or
// reads must come out the same under it.

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace quorvel::testing {

class CommaDecimalLocale {
 public:
  // The locale is compiled from a one-category definition with the C library's localedef into a
  // folder of its own; `active()` is false when that cannot be done here.
  CommaDecimalLocale() {
    dir_ = std::filesystem::temp_directory_path() / ("quorvel-locale-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir_);
    const auto source = dir_ / "comma.def";
    std::ofstream(source) << "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3\nEND LC_NUMERIC\n";
    const std::string command = "localedef -c -i '" + source.string() + "' -f ANSI_X3.4-1968 '" +
                                (dir_ / "comma").string() + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) == -1) return;  // its warnings about the categories left out are expected
    ::setenv("LOCPATH", dir_.c_str(), 1);
    active_ = std::setlocale(LC_NUMERIC, "comma") != nullptr;
  }
  ~CommaDecimalLocale() {
    std::setlocale(LC_NUMERIC, "C");
    ::unsetenv("LOCPATH");
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  [[nodiscard]] bool active() const { return active_; }

 private:
  std::filesystem::path dir_;
  bool active_ = false;
};

}  // namespace quorvel::testing
