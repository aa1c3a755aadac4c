// The contract's backend on Linux: a bare simulated PC on the real clock, with two programs of
// its own for the tool cases and the adapters of the network cases.

#include <atomic>
#include <string>

#include "contract/contract_pc.hpp"
#include "support/test_machine.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;

constexpr const char* kEcho = "C:\\Contrato\\eco.exe";
constexpr const char* kEndless = "C:\\Contrato\\sem-fim.exe";
constexpr const char* kWifi = "{4F2C8B19-7A3D-4E51-B6C0-9D8E7F6A5B43}";

// A desktop's loopback adapter and a wireless one, as Windows lists them.
nlohmann::json net_section() {
  return {{"adapters",
           {{{"guid", "{B7F1A3C2-5D4E-4F60-9A8B-0C1D2E3F4A5B}"},
             {"name", "Loopback Pseudo-Interface 1"},
             {"if_index", 1},
             {"if_type", 24},
             {"link_speed", 1073741824}},
            {{"guid", kWifi},
             {"name", "Wi-Fi"},
             {"description", "Intel(R) Wi-Fi 6 AX201 160MHz"},
             {"if_index", 18},
             {"if_type", 71},
             {"gateways", {"192.168.0.1"}},
             {"dns", {"192.168.0.1"}}}}}};
}

// What the counter, graphics and display cases find on a PC: a processor's time counters, a GPU
// driving the one display, and that display's modes.
nlohmann::json with_hardware(nlohmann::json machine) {
  machine["counters"] = {
      {"\\Processor(0)\\% Processor Time", {{"value", 20}, {"swing", 5}, {"period_s", 7}, {"rate", true}}},
      {"\\Processor(1)\\% Processor Time", {{"value", 10}, {"rate", true}}},
      {"\\Processor(_Total)\\% Processor Time", {{"value", 15}, {"rate", true}}},
  };
  machine["gpus"] = {{{"name", "NVIDIA GeForce RTX 3060"},
                      {"vendor_id", 0x10DE},
                      {"device_id", 0x2503},
                      {"dedicated", "12 GiB"},
                      {"outputs", nlohmann::json::array({"\\\\.\\DISPLAY1"})},
                      {"hags", {{"supported", true}, {"enabled", false}}}}};
  machine["displays"] = {{{"adapter", "NVIDIA GeForce RTX 3060"},
                          {"monitor", "LG ULTRAGEAR"},
                          {"mode", {{"width", 1920}, {"height", 1080}, {"hz", 60}}},
                          {"modes", {{{"width", 1920}, {"height", 1080}, {"hz", {60, 144}}},
                                     {{"width", 1280}, {"height", 720}, {"hz", 60}}}}}};
  return machine;
}

class SimContractPc final : public ContractPc {
 public:
  SimContractPc()
      : pc_(make_test_machine(with_hardware({{"tools", {{{"program", kEndless}, {"hang", true}}}}, {"net", net_section()}}))) {
    pc_->sim_tools().add_program(kEcho, [](const sim::ProgramCall& call) {
      ToolOutput out;
      const auto& args = call.command.args;
      for (std::size_t i = 0; i + 1 < args.size(); ++i) out.out += args[i] + "\n";
      out.err = "err";
      out.exit_code = args.empty() ? 0 : exit_code_of(args.back());
      return out;
    });
  }

  Machine& machine() override { return *pc_; }

  std::string scratch_dir() override {
    std::string dir = *pc_->env().temp_directory() + "contrato-" + std::to_string(next_++);
    if (auto made = pc_->files().create_dir_all(dir); !made) ADD_FAILURE() << made.error().text();
    return dir;
  }

  std::string scratch_key() override { return "Software\\QuorvelContrato\\" + std::to_string(next_++); }

  Command echo_command(const std::vector<std::string>& args, std::uint32_t exit_code) override {
    Command c{kEcho, args, CREATE_NO_WINDOW};
    // The emulated program takes its exit code from a last argument it does not print.
    c.args.push_back("exit=" + std::to_string(exit_code));
    return c;
  }

  Command endless_command(int) override { return Command{kEndless, {}, CREATE_NO_WINDOW}; }

  std::optional<std::string> wireless_interface() override { return kWifi; }

  std::uint32_t start_background_process() override {
    sim::SimProcessLaunch launch;
    launch.exe = "ping.exe";
    launch.path = "C:\\Windows\\System32\\ping.exe";
    const auto pid = pc_->sim_processes().start(launch);
    if (!pid) ADD_FAILURE() << pid.error().text();
    return pid ? *pid : 0;
  }

 private:
  static std::uint32_t exit_code_of(const std::string& arg) {
    return arg.rfind("exit=", 0) == 0 ? static_cast<std::uint32_t>(std::stoul(arg.substr(5))) : 0;
  }

  TestMachine pc_;
  inline static std::atomic<int> next_{1};
};

}  // namespace

std::unique_ptr<ContractPc> make_contract_pc() { return std::make_unique<SimContractPc>(); }

}  // namespace quorvel::testing
