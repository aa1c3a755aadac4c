#include "platform/own_process.hpp"

namespace quorvel::platform {

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

void show_utf8_on_console() {}

}  // namespace quorvel::platform
