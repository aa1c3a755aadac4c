// quorvel-account-service: the local stand-in for the hosted account service (development and
// tests). Serves on 127.0.0.1 until interrupted.

#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "account_service.hpp"
#include "platform/own_process.hpp"
#include "service_os.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::account;

constexpr const char* kUsage =
    "usage: quorvel-account-service [--data DIR] [--port PORT] [options]\n"
    "\n"
    "A local account service on 127.0.0.1 (auth, the profiles and problem_reports tables, the\n"
    "account-actions function, the release manifest), for development builds and tests.\n"
    "\n"
    "  --data DIR            its data folder (default: $QUORVEL_ACCOUNT_HOME, else\n"
    "                        ~/.local/share/quorvel-account, on Windows\n"
    "                        %LOCALAPPDATA%\\quorvel-account): the signing secret made at the first\n"
    "                        start, the public client key, accounts.sqlite3, the e-mail outbox\n"
    "                        outbox.jsonl, the release folder and the deployment file quorvel.json\n"
    "  --port PORT           0 for a free one (default: the port the build's deployment names\n"
    "                        for a service on this PC, else 8791)\n"
    "  --function NAME       the account-actions function's name (default account-actions)\n"
    "  --release VERSION     publish VERSION in the release folder when it offers none yet\n"
    "                        (default: the application's own version)\n"
    "  --republish           publish the --release version even when the folder offers one\n"
    "  --no-release          publish nothing\n"
    "  --access-ttl SECONDS  access token lifetime (default 3600)\n"
    "  --code-ttl SECONDS    e-mail code lifetime (default 3600)\n"
    "  --email-interval SECONDS  least time between two e-mails to one address (default 60)\n"
    "  --reports-per-hour N  problem reports one account may send in an hour (default 5)\n"
    "\n"
    "The first line it prints is \"quorvel-account-service: ORIGIN\"; e-mails (their codes) are\n"
    "printed as they are sent and appended to outbox.jsonl.\n";

// Reached only when --data was not given. An empty path from the variable counts as no choice and
// falls through to the platform's default folder.
fs::path default_data_dir() {
  fs::path dir = os::environment_path("QUORVEL_ACCOUNT_HOME");
  return dir.empty() ? os::default_data_dir() : dir;
}

// Turns an option's text into an int within low..high, both included. std::stoi stops quietly at
// the first character it can't use, so the count of characters it read is compared with the whole
// length: "80x" gives 80 with used = 2 against a size of 3 and is refused.
int number(const std::string& text, const std::string& name, int low, int high) {
  std::size_t used = 0;
  int value = 0;
  try {
    value = std::stoi(text, &used);
  } catch (const std::exception&) {
    // Text that is no number and a number too large for int both land here. With used at 0, a text
    // such as "abc" fails the length test below and gets the same message as a value out of range.
    used = 0;
  }
  if (used != text.size() || value < low || value > high) {
    // The exception type matters: main answers std::invalid_argument with the usage text and exit
    // status 2.
    throw std::invalid_argument(name + " must be a whole number from " + std::to_string(low) + " to " +
                                std::to_string(high));
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  quorvel::platform::show_utf8_on_console();
  std::vector<std::string> args = quorvel::platform::process_arguments(argc, argv);
  // The first entry is the program's own name. The test is needed because erasing begin() of an
  // empty vector is undefined.
  if (!args.empty()) args.erase(args.begin());
  // The build's values are filled in first and the loop below overwrites them, so an option on the
  // command line wins over them.
  Options options;
  std::optional<fs::path> data_dir;
  // The build's deployment may name a service on this PC: its port and public client key are
  // then the ones its interface calls with.
  options.port = QUORVEL_SERVICE_PORT;
  options.public_key = QUORVEL_SERVICE_PUBLIC_KEY;
  // Releases are signed with Debian's minisign; where it is missing (Windows) the service
  // publishes none and writes no deployment file, whose update key would come from it.
  if (os::can_sign_releases()) {
    options.release_version = QUORVEL_APP_VERSION;
    options.deploy_template = QUORVEL_DEFAULT_DEPLOY;
  }
  options.log = &std::cout;
  try {
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      if (a == "--help" || a == "-h") {
        std::fputs(kUsage, stdout);
        return 0;
      }
      // Options without a value are handled before the check that a value follows, so they may
      // stand last on the command line.
      if (a == "--republish") {
        options.republish = true;
        continue;
      }
      if (a == "--no-release") {
        // Options apply in the order given: "--no-release --release 1.2" publishes 1.2, while the
        // reverse order publishes nothing.
        options.release_version.reset();
        continue;
      }
      // Whatever gets this far takes a value. An unknown "--foo" in last place is therefore told
      // that it needs a value, and is called unknown only when something follows it.
      if (i + 1 >= args.size())
        throw std::invalid_argument(a + (a.starts_with("--") ? " needs a value" : ": unknown argument"));
      // Moves past the value, so the loop never reads it as an option, even when it begins with
      // "--".
      const std::string& v = args[++i];
      if (a == "--data") {
        data_dir = os::utf8_path(v);
      } else if (a == "--port") {
        // 0 is allowed and asks for a free port, which is why the origin printed later comes from
        // the running service and not from options.port.
        options.port = number(v, a, 0, 65535);
      } else if (a == "--function") {
        options.function_name = v;
      } else if (a == "--release") {
        if (!os::can_sign_releases()) throw std::invalid_argument("--release needs minisign, which this system lacks");
        options.release_version = v;
      } else if (a == "--access-ttl") {
        options.access_token_ttl = std::chrono::seconds(number(v, a, 1, 86400 * 30));
      } else if (a == "--code-ttl") {
        options.code_ttl = std::chrono::seconds(number(v, a, 1, 86400));
      } else if (a == "--email-interval") {
        options.email_interval = std::chrono::seconds(number(v, a, 0, 86400));
      } else if (a == "--reports-per-hour") {
        options.reports_per_hour = number(v, a, 1, 1000000);
      } else {
        throw std::invalid_argument("unknown option " + a);
      }
    }
  } catch (const std::invalid_argument& e) {
    std::fprintf(stderr, "quorvel-account-service: %s\n\n%s", e.what(), kUsage);
    return 2;
  }

  try {
    // Inside this block a failure to find the folder ends like a failure of the service: one
    // message, no usage text, status 1.
    options.data_dir = data_dir ? *data_dir : default_data_dir();
    // Made before the server's threads, so that only the wait below receives the request.
    os::StopRequest stop_request;
    // Declared after stop_request and so destroyed before it, on the error path too.
    AccountService service(options);
    const DataFolder& data = service.data();
    std::cout << "quorvel-account-service: " << service.origin() << "\n"
              << "  data folder:      " << os::path_text(data.dir) << "\n"
              << "  e-mail outbox:    " << os::path_text(data.outbox) << "\n"
              << "  public key:       " << data.public_key << "\n";
    if (!options.deploy_template.empty()) {
      std::cout << "  deployment file:  " << os::path_text(data.deploy_file) << "\n";
    }
    if (options.release_version) {
      std::cout << "  release manifest: " << service.origin() << "/storage/v1/object/public/releases/latest.json\n";
    }
    // Output to a pipe is normally held in a buffer. Without the flush, a program waiting for the
    // origin line could see nothing while main blocks in wait().
    std::cout << std::flush;
    stop_request.wait();
    service.stop();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvel-account-service: %s\n", e.what());
    return 1;
  }
  return 0;
}
