#pragma once

// The seam between the program and the operating system. Nothing outside a backend calls the
// system: code is handed a Machine (held by the application state, passed to the functions
// that need it) and reaches every effect through one of its areas.

#include "platform/clock.hpp"
#include "platform/counters.hpp"
#include "platform/displays.hpp"
#include "platform/env.hpp"
#include "platform/files.hpp"
#include "platform/graphics.hpp"
#include "platform/net.hpp"
#include "platform/processes.hpp"
#include "platform/registry.hpp"
#include "platform/shell.hpp"
#include "platform/system_info.hpp"
#include "platform/tools.hpp"

namespace quorvel::platform {

class Machine {
 public:
  virtual ~Machine() = default;

  virtual Registry& registry() = 0;
  virtual Files& files() = 0;
  virtual Env& env() = 0;
  virtual Processes& processes() = 0;
  virtual Tools& tools() = 0;
  virtual Shell& shell() = 0;
  virtual Counters& counters() = 0;
  virtual Graphics& graphics() = 0;
  virtual Displays& displays() = 0;
  virtual SystemInfo& system_info() = 0;
  virtual Net& net() = 0;
  virtual Clock& clock() = 0;
};

}  // namespace quorvel::platform
