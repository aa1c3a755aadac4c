/*
 * Opens the PC at the first call and answers that same one from then on.
 */
#include "dev_command.hpp"

namespace quorvel::dev {

platform::Machine& DevContext::machine() {
  if (!machine_) machine_ = open_dev_pc({});
  return *machine_;
}

}  // namespace quorvel::dev
