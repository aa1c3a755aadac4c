/*
 * Opens a simulated PC from its state folder, creating it there on first use. The options choose
 * the folder, and for a new folder the machine file; a folder that already has a saved machine
 * file is opened from that copy. Opening takes the folder's lock, parses the machine file, builds
 * the parts in order from its sections, and then, for a new folder, fills the drives, files,
 * registry and processes. The saved copy is written after that, and its presence is what marks the
 * folder as complete.
 */
#include "platform/sim/sim_machine.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "common/text.hpp"
#include "common/winpath.hpp"
#include "platform/sim/emulated_programs.hpp"
#include "platform/sim/sim_dns.hpp"

#include "platform/sim/machine_file.hpp"
#include "platform/sim/sim_hardware.hpp"
#include "platform/sim/sim_nvidia_smi.hpp"

namespace quorvel::platform::sim {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* kMachineDocument = "machine.json";

// Binary mode keeps the bytes as they are on disk.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read machine file " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The check for an object sits inside the try, so its failure gets the same wording as a syntax
// error: the text "[1]" gives "invalid machine file given: not an object". Comments in the JSON
// are accepted.
json parse_machine(std::string_view text, const std::string& where) {
  try {
    json machine = json::parse(text, nullptr, true, /*ignore_comments=*/true);
    if (!machine.is_object()) throw std::runtime_error("not an object");
    return machine;
  } catch (const std::exception& e) {
    throw std::runtime_error("invalid machine file " + where + ": " + e.what());
  }
}

}  // namespace

// An empty path variable counts as unset. QUORVEL_SIM_HOME is used as it stands, while the two
// fallbacks get a folder of their own below them: a HOME of /home/u gives
// /home/u/.local/share/quorvel-sim.
SimOptions SimOptions::from_environment(std::vector<std::string> args) {
  SimOptions options;
  if (const char* home = std::getenv("QUORVEL_SIM_HOME"); home != nullptr && *home != '\0') {
    options.state_dir = home;
  } else if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data != '\0') {
    options.state_dir = fs::path(data) / "quorvel-sim";
  } else {
    const char* user_home = std::getenv("HOME");
    options.state_dir = fs::path(user_home != nullptr ? user_home : "/tmp") / ".local" / "share" / "quorvel-sim";
  }
  // Read even when the state folder already exists, so an unreadable path throws although open
  // would not use the text. An empty file leaves the text empty, which open takes as the embedded
  // default.
  if (const char* machine = std::getenv("QUORVEL_SIM_MACHINE"); machine != nullptr && *machine != '\0') {
    options.machine_text = read_file(machine);
  }
  // The value must be exactly "1"; "true" leaves the option off.
  if (const char* elevated = std::getenv("QUORVEL_SIM_ELEVATED"); elevated != nullptr && std::string_view(elevated) == "1") {
    options.elevated = true;
  }
  if (const char* exe = std::getenv("QUORVEL_SIM_ELEVATED_EXE"); exe != nullptr && *exe != '\0') {
    options.elevated_exe = exe;
  }
  options.args = std::move(args);
  return options;
}

std::unique_ptr<SimMachine> SimMachine::open(SimOptions options) {
  std::unique_ptr<SimMachine> m(new SimMachine());
  m->state_ = std::make_unique<StateFolder>(options.state_dir);
  m->elevated_ = options.elevated;
  m->clock_ = options.clock ? options.clock : std::make_shared<RealClock>();

  // Held until open returns, so that of two processes opening a new folder, one creates the PC and
  // the other then finds it saved.
  auto guard = m->state_->lock();
  const auto saved = m->state_->read(kMachineDocument);
  const bool fresh = !saved.has_value();
  if (fresh) {
    const std::string_view text = options.machine_text.empty() ? embedded_default_machine() : options.machine_text;
    m->machine_ = parse_machine(text, "given");
  } else {
    m->machine_ = parse_machine(*saved, (options.state_dir / kMachineDocument).string());
  }
  const json user = section(m->machine_, "user");
  m->admin_ = user.value("admin", false);

  // The callback asks is_admin at each use, so a later set_admin takes effect. The raw pointer
  // stays good when the unique_ptr is returned, because the object itself does not move. The parts
  // keep to the folder in state_, which is declared before them and so is destroyed after them.
  m->registry_ = std::make_unique<SimRegistry>(*m->state_, [raw = m.get()] { return raw->is_admin(); });
  m->files_ = std::make_unique<SimFiles>(*m->state_);
  m->env_ = std::make_unique<SimEnv>(m->machine_);
  m->processes_ = std::make_unique<SimProcesses>(
      *m->state_, *m->clock_, section(m->machine_, "processes"), user.value("name", "Jogador"),
      section(m->machine_, "app").value("exe", "C:\\Program Files\\Quorvel\\quorvel.exe"), options.args,
      [raw = m.get()] { return raw->is_admin(); });
  m->tools_ = std::make_unique<SimTools>(*m, list_section(m->machine_, "tools"));
  m->shell_ = std::make_unique<SimShell>(*m, section(m->machine_, "shell"), options.elevated_exe);
  m->counters_ = std::make_unique<SimCounters>(*m->clock_, m->machine_);
  m->graphics_ = std::make_unique<SimGraphics>(*m->clock_, m->machine_);
  // The contains test matters beyond the default: indexing a missing key would insert a null into
  // machine_, and that would end up in the saved machine.json.
  m->displays_ = std::make_unique<SimDisplays>(*m->state_, m->machine_.contains("displays") ? m->machine_["displays"] : json(),
                                               m->machine_.contains("input") ? m->machine_["input"] : json());
  m->system_info_ = std::make_unique<SimSystemInfo>(*m->state_, *m->clock_, m->machine_);
  m->net_ = std::make_unique<SimNet>(*m, SimNetConfig::parse(m->machine_));
  // Read now so that a section that cannot be read stops the PC at once, not at the first script.
  (void)read_sim_hardware(m->machine_);
  register_emulated_programs(*m);

  // If filling the folder throws, machine.json is not written and the next open starts the
  // creation again, over whatever the first attempt left.
  if (fresh) {
    m->create_from_machine_file();
    // Written last: a folder is a PC only once it is complete.
    m->state_->write(kMachineDocument, m->machine_.dump(2));
  }
  return m;
}

bool SimMachine::is_admin() const { return elevated_ || admin_; }

void SimMachine::create_from_machine_file() {
  // Drives come before folders and files, which are placed on them. The first character of each
  // entry is the letter, so "D:" adds D; without a list there is C alone.
  for (const json& letter : machine_.value("drives", json::array({"C"}))) {
    const std::string text = letter.get<std::string>();
    if (text.empty()) throw std::runtime_error("empty drive letter in machine file");
    files_->add_drive(text[0]);
  }
  for (const std::string& folder : env_->standard_folders()) {
    if (auto made = files_->create_dir_all(folder); !made) {
      throw std::runtime_error("cannot create " + folder + ": " + made.error().text());
    }
  }
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock_->now().time_since_epoch()).count();
  files_->seed(section(machine_, "files"), now_ms);
  // The network's own values first, so that the machine file's registry can override them.
  seed_dns_registry(*this);
  registry_->seed(displays_->edid_registry(), json::object());
  // Puts a placeholder of 4096 zero bytes at the path unless the "files" section already made
  // something there. The result of making the parent folder can be ignored, because the write that
  // follows reports the failure.
  if (const auto smi = nvidia_smi_path(*this); smi && !files_->link_metadata(*smi)) {
    if (const auto up = winpath::parent(*smi)) (void)files_->create_dir_all(*up);
    if (auto made = files_->write(*smi, std::string(4096, '\0'), WriteMode::create_new, false); !made) {
      throw std::runtime_error("cannot create " + *smi + ": " + made.error().text());
    }
  }
  registry_->seed(section(machine_, "registry"), section(machine_, "registry_denied"));
  // Without "uptime_s" the PC has been up for five hours, 18000 seconds.
  processes_->seed(section(machine_, "processes"), machine_.value("uptime_s", 5 * 3600.0));
}

}  // namespace quorvel::platform::sim
