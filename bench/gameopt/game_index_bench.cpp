// The game index as start-up and a new search build it: the installed-game scan and both walks
// of every install folder, over a Steam library of 100,000 files (20 games of 5,000 files each,
// a few executables among textures, sounds and packages, folders down to seven levels). No cap
// of executables is reached, so every folder down to the walks' depth limit is listed; the
// simulated PC's files are real files of the host, so this is the index's own cost plus one
// directory listing and the link checks per folder.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "gameopt/game_index.hpp"
#include "platform/sim/sim_machine.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int kGames = 20;
constexpr int kFilesPerGame = 5000;

void touch(const fs::path& path) { std::ofstream(path).put('x'); }

// The default PC's Steam with a second library on D: holding the big games.
struct LibraryPc {
  fs::path dir;
  std::unique_ptr<quorvel::platform::sim::SimMachine> machine;
  int files = 0;

  LibraryPc() {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("quorvel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    quorvel::platform::sim::SimOptions options;
    options.state_dir = dir;  // a new folder: the embedded default PC
    machine = quorvel::platform::sim::SimMachine::open(std::move(options));

    const fs::path library = *machine->sim_files().host_path("D:\\SteamLibrary\\steamapps");
    for (int g = 0; g < kGames; ++g) {
      const std::string app_id = std::to_string(900000 + g);
      const std::string install_dir = "Jogo Grande " + std::to_string(g);
      std::ofstream(library / ("appmanifest_" + app_id + ".acf"))
          << "\"AppState\"\n{\n\t\"appid\"\t\t\"" << app_id << "\"\n\t\"name\"\t\t\"" << install_dir
          << "\"\n\t\"installdir\"\t\t\"" << install_dir << "\"\n\t\"SizeOnDisk\"\t\t\"53687091200\"\n}\n";
      const fs::path root = library / "common" / install_dir;
      // 50 folders of 100 files: the root, then chains a\b\c\d\e\f\g of growing depth.
      int made = 0;
      for (int f = 0; f < 50; ++f) {
        fs::path folder = root;
        for (int level = 0; level < f % 8; ++level) folder /= std::string(1, static_cast<char>('a' + level)) + std::to_string(f);
        fs::create_directories(folder);
        for (int i = 0; i < kFilesPerGame / 50; ++i) {
          const char* ext = i == 0 && f % 10 == 0 ? ".exe" : i % 3 == 0 ? ".pak" : i % 3 == 1 ? ".dds" : ".bnk";
          touch(folder / ("arquivo" + std::to_string(i) + ext));
          ++made;
        }
      }
      files += made;
    }
  }
  ~LibraryPc() {
    machine.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void BM_BuildGameIndex(benchmark::State& state) {
  static LibraryPc pc;
  std::size_t games = 0;
  for (auto _ : state) {
    const quorvel::gameopt::GameIndex index = quorvel::gameopt::build_game_index(*pc.machine, "https://covers.example");
    games = index.games.size();
    benchmark::DoNotOptimize(index.profile_exes.size());
  }
  state.counters["games"] = static_cast<double>(games);
  state.counters["library_files"] = static_cast<double>(pc.files);
}
BENCHMARK(BM_BuildGameIndex)->Unit(benchmark::kMillisecond);

}  // namespace
