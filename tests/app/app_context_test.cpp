/*
 * Checks what is derived from the deployment text and from the embedded interface. Most tests pass
 * a JSON text from deploy_text through read_deploy_config, then compare the content policy, the
 * updater settings or the exact error that comes out. The last two tests need no sample
 * deployment: one pins the main window and the operations its page may call, the other compares
 * the embedded files with the build folder and builds the whole context from them. Expected texts
 * are written out in full, so a change of order or wording fails here.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "app/app_context.hpp"
#include "app/ui_assets.hpp"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Long enough and well formed for the reader to accept it as a minisign public key; the updater
// settings must carry it unchanged as pubkey.
const std::string kKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNEZBNTExNzI4MTUwMzI4MgpSV1NDTWxDQmNoR2xUeHphTzhlSkg3VUhzR2JiQlJE"
    "MlREKzdpNXk3djIyWUxrRnJ3YWFENCtXego=";

// The arguments are pasted into the JSON as they are, without escaping. That is why images is the
// inside of a list with its own quotes, which lets a test give one origin or two. The defaults are
// positional, so a test that changes the key must also spell out the account and the images.
std::string deploy_text(const std::string& account = "https://conta.exemplo.test:8443",
                        const std::string& images = R"("https://capas-a.exemplo.test", "https://capas-b.exemplo.test")",
                        const std::string& key = kKey, const std::string& client_key = "anon") {
  return R"({"about": "teste", "accountService": {"origin": ")" + account +
         R"(", "publicKey": ")" + client_key + R"(", "accountFunction": "account-actions"},
            "releaseMirrorOrigin": "https://espelho.exemplo.test", "imageOrigins": [)" +
         images + R"(], "updaterPublicKey": ")" + key + R"("})";
}

// The account origin appears twice in connect-src, as https and as wss with the same port 8443,
// because a policy source names its scheme. The release mirror is in the deployment text but in no
// directive.
TEST(AppContext, ContentPolicyHasTheEightDirectivesInOrder) {
  const auto deploy = read_deploy_config(deploy_text());
  ASSERT_TRUE(deploy) << deploy.error().text;
  EXPECT_EQ(content_policy(*deploy, "quorvel://app"),
            "default-src 'self' ipc: quorvel://app; "
            "connect-src 'self' ipc: quorvel://app https://conta.exemplo.test:8443 wss://conta.exemplo.test:8443; "
            "img-src 'self' data: https://capas-a.exemplo.test https://capas-b.exemplo.test; "
            "style-src 'self' 'unsafe-inline'; object-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'");
}

// Both accepted shapes must come back unchanged. The token differs from the refused one in the
// failure table by its role, anon instead of service_role, so the prefix of a token alone cannot
// decide.
TEST(AppContext, ThePublicClientKeyMayBeAPublishableKeyOrAnAnonymousToken) {
  // {"alg":"HS256","typ":"JWT"}.{"iss":"conta","role":"anon"}.signature
  for (const char* key : {"sb_publishable_BY4aBFBjOtATFO0UTYB7soXGYnDFXXm",
                          "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJjb250YSIsInJvbGUiOiJhbm9uIn0.c2ln"}) {
    SCOPED_TRACE(key);
    const auto deploy = read_deploy_config(
        deploy_text("https://conta.exemplo.test", R"("https://a.test", "https://b.test")", kKey, key));
    ASSERT_TRUE(deploy) << deploy.error().text;
    EXPECT_EQ(deploy->account_public_key, key);
  }
}

TEST(AppContext, ADevelopmentDeploymentMayUseTheLoopbackUnencrypted) {
  const auto deploy = read_deploy_config(deploy_text("http://127.0.0.1:8790"));
  ASSERT_TRUE(deploy) << deploy.error().text;
  EXPECT_THAT(content_policy(*deploy, "quorvel://app"),
              ::testing::HasSubstr("connect-src 'self' ipc: quorvel://app http://127.0.0.1:8790 ws://127.0.0.1:8790; "));
  EXPECT_EQ(updater_config(*deploy)["endpoints"][0], "http://127.0.0.1:8790/storage/v1/object/public/releases/latest.json");
  for (const char* origin : {"http://127.0.0.2:8790", "http://localhost.exemplo.test", "http://192.168.0.10"}) {
    SCOPED_TRACE(origin);
    EXPECT_FALSE(read_deploy_config(deploy_text(origin)));
  }
}

// The .invalid ending is reserved and never resolves, so a build that keeps the embedded
// deployment cannot reach a host through its image, account or mirror origins.
TEST(AppContext, TheBuiltInDeploymentNamesNoRealService) {
  const auto deploy = read_deploy_config(embedded_deploy_config());
  ASSERT_TRUE(deploy) << deploy.error().text;
  std::vector<std::string> origins = deploy->image_origins;
  origins.push_back(deploy->account_origin);
  origins.push_back(deploy->release_mirror_origin);
  for (const std::string& origin : origins) EXPECT_TRUE(origin.ends_with(".invalid")) << origin;
}

// The account service comes first among the endpoints and the mirror second, both with the same
// path. The comparison covers the whole object, so an extra key fails as well.
TEST(AppContext, UpdaterSettingsComeFromTheSameDeployment) {
  const auto deploy = read_deploy_config(deploy_text());
  ASSERT_TRUE(deploy);
  EXPECT_EQ(updater_config(*deploy), Json::parse(R"({
    "endpoints": ["https://conta.exemplo.test:8443/storage/v1/object/public/releases/latest.json",
                  "https://espelho.exemplo.test/storage/v1/object/public/releases/latest.json"],
    "pubkey": ")" + kKey + R"(",
    "windows": {"installMode": "passive"}})"));
}

// Each row spoils one thing in a text that would otherwise read, except the bare brace and the
// missing field, which have texts of their own. The whole message is compared because it is the
// only hint at which field to correct, and the origin errors end with the refused origin itself.
TEST(AppContext, ADeploymentThatDoesNotReadStopsTheStart) {
  struct Row {
    const char* name;
    std::string text;
    const char* error;
  };
  const Row rows[] = {
      {"not JSON", "{", "deployment configuration: not a JSON document"},
      {"an origin with a path", deploy_text("https://conta.exemplo.test/api"),
       "deployment configuration: accountService.origin must be an https origin without a path: "
       "https://conta.exemplo.test/api"},
      {"an unencrypted origin", deploy_text("http://conta.exemplo.test"),
       "deployment configuration: accountService.origin must be an https origin without a path: http://conta.exemplo.test"},
      {"one image origin", deploy_text("https://conta.exemplo.test", R"("https://capas-a.exemplo.test")"),
       "deployment configuration: imageOrigins must list two origins"},
      {"an image origin with a quote", deploy_text("https://conta.exemplo.test", R"("https://a.test", "https://b.test'")"),
       "deployment configuration: imageOrigins must be an https origin without a path: https://b.test'"},
      {"a key that is not a minisign public key", deploy_text("https://conta.exemplo.test", R"("https://a.test", "https://b.test")", "abc"),
       "deployment configuration: updaterPublicKey is not a minisign public key"},
      {"a missing field", R"({"accountService": {"origin": "https://a.test", "publicKey": "k"}})",
       "deployment configuration: missing field `accountFunction`"},
      {"the service's secret key as the client key",
       deploy_text("https://conta.exemplo.test", R"("https://a.test", "https://b.test")", kKey,
                   "sb_secret_N7UND0UgjKTVK-Uodkm0Hg_xSvEMPvz"),
       "deployment configuration: accountService.publicKey must be the public client key, never a secret key"},
      // {"alg":"HS256","typ":"JWT"}.{"iss":"conta","role":"service_role"}.signature
      {"a token of the privileged role as the client key",
       deploy_text("https://conta.exemplo.test", R"("https://a.test", "https://b.test")", kKey,
                   "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpc3MiOiJjb250YSIsInJvbGUiOiJzZXJ2aWNlX3JvbGUifQ.c2ln"),
       "deployment configuration: accountService.publicKey must be the public client key, never a secret key"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto read = read_deploy_config(row.text);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text, row.error);
  }
}

// The window is configured hidden because start-up decides whether to show it or to stay in the
// tray. The operations are compared as a complete set in any order, so granting the page one more
// fails here until it is added on purpose.
TEST(AppContext, TheMainWindowAndTheCapability) {
  const shell::WindowConfig main = main_window_config();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Quorvel");
  EXPECT_EQ(std::tuple(main.width, main.height, main.min_width, main.min_height, main.max_width, main.max_height),
            std::tuple(1080, 700, 960, 640, 1360, 900));
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.maximizable);
  EXPECT_TRUE(main.center);
  EXPECT_EQ(main.background, (shell::Rgba{10, 10, 11, 255}));

  const shell::Capability capability = interface_capability();
  EXPECT_EQ(capability.window, "main");
  EXPECT_THAT(capability.operations,
              ::testing::UnorderedElementsAre("window:minimize", "window:close", "window:startDragging",
                                              "window:isVisible", "event:listen", "event:unlisten", "app:version",
                                              "app:restart", "updater:check"));
}

// What the executable embeds is the interface's build, file for file.
TEST(AppContext, TheAssetTableIsTheInterfacesBuild) {
  // The folder comes from a macro set by the build, so the test reads the same files from disk
  // that the table is expected to hold.
  const fs::path dist = QUORVEL_UI_DIST;
  std::set<std::string> built;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    // Turns a disk path into the form of the table's paths: relative to the folder, with forward
    // slashes and a leading one, so assets/a.js under the folder becomes /assets/a.js on Windows
    // too.
    if (entry.is_regular_file()) built.insert("/" + fs::relative(entry.path(), dist).generic_string());
  }
  // Thirteen fixed files and the scripts: the page's entry and one per page fetched when opened.
  const auto scripts = std::count_if(built.begin(), built.end(), [](const std::string& f) { return f.ends_with(".js"); });
  // At least the entry and one page fetched on demand; a single script would mean that the pages
  // are no longer split.
  ASSERT_GE(scripts, 2);
  // With two scripts the folder must hold 15 files. A new fixed file changes the thirteen and has
  // to be counted here.
  ASSERT_EQ(built.size(), 13U + static_cast<std::size_t>(scripts));

  const shell::EmbeddedAssets& assets = embedded_ui_assets();
  std::set<std::string> embedded;
  std::size_t packed = 0;
  std::size_t plain = 0;
  for (const shell::EmbeddedFile& file : assets.files) {
    SCOPED_TRACE(std::string(file.path));
    embedded.insert(std::string(file.path));
    // The leading slash is cut off because joining a path that starts at the root would discard
    // the folder. Binary mode keeps line endings as they are, which the byte comparison below
    // needs.
    std::ifstream in(dist / std::string(file.path.substr(1)), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    packed += file.brotli.size();
    plain += file.size;
    EXPECT_EQ(shell::decompress(file), bytes.str());
  }
  EXPECT_EQ(embedded, built);
  // The packed total must stay under three quarters of the plain one: 1000 plain bytes allow at
  // most 749 packed.
  EXPECT_LT(packed, plain * 3 / 4);  // fonts and the picture are compressed already; the text is not
  EXPECT_EQ(assets.files[0].path, "/index.html");
  EXPECT_EQ(assets.files[1].path, "/favicon.png");
  ASSERT_EQ(assets.inline_scripts.size(), 1U);
  EXPECT_EQ(assets.inline_scripts[0].page, "/index.html");
  EXPECT_TRUE(assets.inline_scripts[0].hashes.empty());

  const auto context = build_app_context(assets);
  ASSERT_TRUE(context) << context.error().text;
  EXPECT_EQ(context->identifier, "com.quorvel.desktop");
  EXPECT_EQ(context->version, "0.9.1");
  EXPECT_EQ(context->description, "Quorvel - otimizador de PC para jogos");
  ASSERT_TRUE(context->default_icon);
  // The first four bytes of the PNG signature. The escape ends after 89 because P is not a
  // hexadecimal digit.
  EXPECT_TRUE(context->default_icon->starts_with("\x89PNG"));
  EXPECT_THAT(context->asset("/index.html").value_or(""), ::testing::HasSubstr("<div id=\"root\"></div>"));
  // An unknown path answers nothing; it does not fall back to the start page.
  EXPECT_EQ(context->asset("/nada.js"), std::nullopt);
  // The context keeps the policy open for the page's own origin, which is passed in at the call.
  EXPECT_THAT(context->content_policy("http://127.0.0.1:1"), ::testing::StartsWith("default-src 'self' ipc: http://127.0.0.1:1; "));
}

}  // namespace
}  // namespace quorvel
