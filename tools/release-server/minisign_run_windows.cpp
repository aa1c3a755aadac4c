/*
 * Refuses each call with an exception, so making keys and signing stop there.
 */
#include <stdexcept>

#include "minisign_run.hpp"

namespace quorvel::release {

void run_minisign(const std::vector<std::string>&) {
  throw std::runtime_error("minisign is not available on Windows: releases are made on the build machine");
}

}  // namespace quorvel::release
