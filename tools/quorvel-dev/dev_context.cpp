#include "dev_command.hpp"

namespace quorvel::dev {

platform::sim::SimOptions DevContext::options() const { return platform::sim::SimOptions::from_environment({}); }

platform::sim::SimMachine& DevContext::machine() {
  if (!machine_) machine_ = platform::sim::SimMachine::open(options());
  return *machine_;
}

}  // namespace quorvel::dev
