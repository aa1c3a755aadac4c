// The contract's backend on Linux: a bare simulated PC on the real clock, with two programs of
// its own for the tool cases.

#include <atomic>
#include <string>

#include "contract/contract_pc.hpp"
#include "support/test_machine.hpp"

namespace quorvel::testing {
namespace {

using namespace platform;

constexpr const char* kEcho = "C:\\Contrato\\eco.exe";
constexpr const char* kEndless = "C:\\Contrato\\sem-fim.exe";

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
      : pc_(make_test_machine(with_hardware({{"tools", {{{"program", kEndless}, {"hang", true}}}}}))) {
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
