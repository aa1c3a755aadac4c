// quorvel-release-server: releases for the updater on this machine (development and tests).

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "release_kit.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::release;

// dev writes its origin, port included, into the deployment file before any server is bound, so
// its default has to be a definite number. serve passes 0 as its fallback instead and takes
// whichever port is free.
constexpr int kDevPort = 8790;
constexpr const char* kDevVersion = "0.9.2";

const char* const kUsage =
    "usage: quorvel-release-server COMMAND ...\n"
    "\n"
    "  keygen DIR\n"
    "      a new minisign key pair in DIR (update.pub, update.key, without a password); prints the\n"
    "      updater key (Base64 of update.pub), a deployment file's updaterPublicKey\n"
    "\n"
    "  publish KEY_DIR OUT_DIR VERSION RELEASES_URL [--installer FILE] [--notes TEXT] [--legacy]\n"
    "      the installer (FILE, else a stand-in) as OUT_DIR/quorvel-VERSION-setup.exe, signed with the\n"
    "      key pair of KEY_DIR (made when missing), and OUT_DIR/latest.json offering it at\n"
    "      RELEASES_URL + its name; prints the manifest\n"
    "\n"
    "  serve DIR [--port PORT] [--no-size]\n"
    "      DIR's files at /storage/v1/object/public/releases/ on 127.0.0.1 until interrupted\n"
    "      (--no-size: chunked answers without Content-Length)\n"
    "\n"
    "  dev DIR [--port PORT] [--version VERSION]\n"
    "      what a development build needs: a key pair (kept in DIR/key), release VERSION (default\n"
    "      0.9.2) in DIR/releases and the deployment file DIR/quorvel.json naming this server as the\n"
    "      account service and the release mirror (port 8790 unless given); then serves DIR/releases\n";

// Binary mode keeps an installer's bytes as they are on systems that translate line ends in text
// files.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The options after the positional arguments: --name VALUE, or a lone flag.
struct Options {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::optional<std::string>>> named;

  // The first occurrence wins: "--port 1 --port 2" answers "1". A lone flag is stored without a
  // value, so it reads here as if absent; ask flag() for those.
  [[nodiscard]] std::optional<std::string> value(std::string_view name) const {
    for (const auto& [n, v] : named) {
      if (n == name) return v;
    }
    return std::nullopt;
  }
  [[nodiscard]] bool flag(std::string_view name) const {
    for (const auto& [n, v] : named) {
      if (n == name) return true;
    }
    return false;
  }
};

// `flags` decides which names stand alone; any other "--name" takes the next argument as its
// value, whatever that looks like. With {"--legacy"}, "k out 1.0.0 URL --legacy --notes hi" gives
// four positionals, "--legacy" without a value and "--notes" with "hi". Options may also stand
// between the positionals.
Options read_options(const std::vector<std::string>& args, const std::vector<std::string>& flags) {
  Options out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (!args[i].starts_with("--")) {
      out.positional.push_back(args[i]);
      continue;
    }
    bool is_flag = false;
    for (const std::string& f : flags) is_flag = is_flag || f == args[i];
    if (is_flag) {
      out.named.emplace_back(args[i], std::nullopt);
    } else if (i + 1 < args.size()) {
      out.named.emplace_back(args[i], args[i + 1]);
      // Steps over the value, which would otherwise be read again as a positional.
      ++i;
    } else {
      throw std::invalid_argument(args[i] + " needs a value");
    }
  }
  return out;
}

// Only a port given by the user is range-checked: "--port 0" is refused, while a fallback of 0
// passes through. Text that does not begin as a number makes std::stoi throw
// std::invalid_argument, which main answers with the usage and exit code 2.
int port_of(const Options& options, int fallback) {
  const auto text = options.value("--port");
  if (!text) return fallback;
  const int port = std::stoi(*text);
  if (port < 1 || port > 65535) throw std::invalid_argument("--port must be 1 to 65535");
  return port;
}

// Serves until SIGINT or SIGTERM. The signals are blocked before the server's thread starts,
// so they reach only this wait.
int serve_until_interrupted(const fs::path& dir, ReleaseServer::Options options) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // sigwait needs the signals blocked in the calling thread, and threads started later inherit
  // this mask. Left unblocked, SIGINT would end the process by its default action and skip stop().
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  ReleaseServer server(dir, options);
  std::printf("quorvel-release-server: %s em %s\n", dir.string().c_str(), server.manifest_url().c_str());
  // Standard output is buffered when it goes to a pipe, and the next step blocks; without the
  // flush a script waiting for the address would not see it.
  std::fflush(stdout);
  int received = 0;
  sigwait(&signals, &received);
  // Joins the server's thread. The destructor calls stop() again and then finds nothing to join.
  server.stop();
  return 0;
}

int keygen(const Options& o) {
  // The message is just the command's form, because main prints the whole usage after any
  // std::invalid_argument.
  if (o.positional.size() != 1) throw std::invalid_argument("keygen DIR");
  std::printf("%s\n", make_update_key(o.positional[0]).public_base64.c_str());
  return 0;
}

int publish(const Options& o) {
  if (o.positional.size() != 4) throw std::invalid_argument("publish KEY_DIR OUT_DIR VERSION RELEASES_URL");
  // Opening the key comes first and may create it, so a later failure, such as an unreadable
  // --installer file, can leave a new pair in KEY_DIR.
  const UpdateKey key = open_update_key(o.positional[0]);
  const std::string& version = o.positional[2];
  const auto installer_file = o.value("--installer");
  const std::string installer = installer_file ? read_text(*installer_file) : stand_in_installer(version);
  const auto release = publish_release(o.positional[1], key, version, installer, o.positional[3],
                                       o.value("--notes").value_or(""),
                                       o.flag("--legacy") ? SignatureForm::legacy : SignatureForm::prehashed);
  // Read back from disk, so what is printed is the file that will be served.
  std::fputs(read_text(release.manifest).c_str(), stdout);
  return 0;
}

int serve(const Options& o) {
  if (o.positional.size() != 1) throw std::invalid_argument("serve DIR");
  ReleaseServer::Options options;
  options.port = port_of(o, 0);
  options.announce_size = !o.flag("--no-size");
  return serve_until_interrupted(o.positional[0], options);
}

int dev(const Options& o) {
  if (o.positional.size() != 1) throw std::invalid_argument("dev DIR");
  // The path ends up in the deployment file's text and in the printed cmake command, which must
  // still hold from another working directory.
  const fs::path dir = fs::absolute(o.positional[0]);
  const int port = port_of(o, kDevPort);
  const std::string version = o.value("--version").value_or(kDevVersion);
  const std::string origin = "http://127.0.0.1:" + std::to_string(port);

  // The pair is reused on later runs, so a build that carries its public key still accepts
  // releases published afterwards. It lies beside the served folder, not inside it.
  const UpdateKey key = open_update_key(dir / "key");
  const fs::path releases = dir / "releases";
  (void)publish_release(releases, key, version, stand_in_installer(version), origin + std::string(kReleasesPath),
                        "Versão de desenvolvimento servida por quorvel-release-server.");

  // The default deployment serves as the template: fields not assigned below keep their values,
  // and ordered_json keeps their order.
  auto deploy = nlohmann::ordered_json::parse(read_text(QUORVEL_DEFAULT_DEPLOY));
  deploy["about"] = "Development deployment made by quorvel-release-server dev: the account service and the "
                    "release mirror are the loopback release server, the update key is the one in " +
                    (dir / "key").string() + ".";
  deploy["accountService"]["origin"] = origin;
  deploy["releaseMirrorOrigin"] = origin;
  deploy["updaterPublicKey"] = key.public_base64;
  const fs::path deploy_file = dir / "quorvel.json";
  // The temporary stream is flushed and closed at the end of this statement, before the path is
  // printed for use.
  std::ofstream(deploy_file) << deploy.dump(2) << "\n";

  std::printf("Deployment file: %s\n"
              "A development build against it:\n"
              "  cmake -S %s -B build-dev -G Ninja -DQUORVEL_DEPLOY_CONFIG=%s\n",
              deploy_file.string().c_str(), QUORVEL_SOURCE_DIR, deploy_file.string().c_str());
  ReleaseServer::Options options;
  // Must be the port that went into `origin` above, since the manifest's installer address and the
  // deployment file both point there.
  options.port = port;
  return serve_until_interrupted(releases, options);
}

}  // namespace

// Exit codes: 0 for success or requested help, 2 for a wrong command line, 1 for a failure while
// working. Help that was asked for goes to standard output; with no arguments the same text goes
// to standard error.
int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    std::fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::vector<std::string> rest(args.begin() + 1, args.end());
  try {
    if (args[0] == "keygen") return keygen(read_options(rest, {}));
    // Each command names its own lone flags here; a new flag missing from this list would swallow
    // the argument after it.
    if (args[0] == "publish") return publish(read_options(rest, {"--legacy"}));
    if (args[0] == "serve") return serve(read_options(rest, {"--no-size"}));
    if (args[0] == "dev") return dev(read_options(rest, {}));
  } catch (const std::invalid_argument& e) {
    // This handler has to stand before the std::exception one, which would also catch
    // std::invalid_argument and answer 1 without the usage.
    std::fprintf(stderr, "quorvel-release-server: %s\n\n%s", e.what(), kUsage);
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-release-server: %s\n", e.what());
    return 1;
  }
  // Reached only by an unknown command, as each known one returns or throws.
  std::fputs(kUsage, stderr);
  return 2;
}
