/*
 * Shows or changes the simulated PC's mouse and accessibility-key settings. The values after the
 * setting's name are all parsed before anything is set, so a bad number changes nothing; the name
 * and the count of numbers then choose the setter.
 */
#include <charconv>
#include <cstdio>
#include <string>

#include "dev_sim.hpp"

namespace quorvel::dev {
namespace {

// The whole text has to be a number: "-1" passes, while "12x", "+5" and an empty text fail.
bool parse_number(const std::string& text, std::int64_t& out) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

// The simulated PC's mouse and accessibility-key settings, read or set as the user would in
// Windows' settings (so a tweak can meet a value set by hand).
int run_input(DevContext& context, Args args) {
  static const DevCommand self{"input", "input | input set mouse T1 T2 ACCEL | input set sticky_keys|filter_keys|toggle_keys FLAGS", nullptr};
  platform::sim::SimInput& input = sim_machine(context).sim_input();
  if (args.empty()) {
    const auto s = input.state();
    std::printf("mouse:       %d %d %d\n", s.mouse[0], s.mouse[1], s.mouse[2]);
    std::printf("sticky_keys: %u\nfilter_keys: %u\ntoggle_keys: %u\n", s.sticky, s.filter.flags, s.toggle);
    return 0;
  }
  // At least three arguments, so the setting's name and one value are there to read below.
  if (args[0] != "set" || args.size() < 3) return usage_error(self);
  std::vector<std::int64_t> numbers;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::int64_t n = 0;
    if (!parse_number(args[i], n)) return usage_error(self);
    numbers.push_back(n);
  }
  platform::OsStatus set;
  if (args[1] == "mouse" && numbers.size() == 3) {
    set = input.set_mouse({static_cast<std::int32_t>(numbers[0]), static_cast<std::int32_t>(numbers[1]),
                           static_cast<std::int32_t>(numbers[2])});
  } else if (numbers.size() == 1 && numbers[0] >= 0 && numbers[0] <= 0xFFFFFFFF) {
    // The check above keeps this conversion exact: 4294967295 is the largest value accepted, and
    // -1 is refused rather than wrapped around.
    const auto flags = static_cast<std::uint32_t>(numbers[0]);
    if (args[1] == "sticky_keys") {
      set = input.set_sticky_keys(flags);
    } else if (args[1] == "toggle_keys") {
      set = input.set_toggle_keys(flags);
    } else if (args[1] == "filter_keys") {
      // The setter takes the whole structure, so the current one is read first and only its flags
      // change; its other members keep their values.
      platform::FilterKeys keys = input.state().filter;
      keys.flags = flags;
      set = input.set_filter_keys(keys);
    } else {
      // A single number with an unknown name ends here, and so does "mouse" with one number.
      return usage_error(self);
    }
  } else {
    return usage_error(self);
  }
  if (!set) {
    std::fprintf(stderr, "%s\n", set.error().text().c_str());
    return 1;
  }
  return 0;
}

}  // namespace quorvel::dev
