// The local account service's access tokens: nothing throws whatever the token; a token the
// service signed verifies, with its claims, and the same token with any byte changed, added or
// removed is refused; a token signed with the service's secret over any header and claims is
// accepted only with the header {"alg": "HS256"} and an "exp" still to come.

#include <algorithm>
#include <string>

#include <sodium.h>

#include "account_crypto.hpp"
#include "common/utf.hpp"
#include "fuzz_input.hpp"

namespace {

constexpr std::int64_t kNow = 1'792'000'000;  // October 2026

const std::string& secret() {
  static const std::string s = [] {
    quorvel::account::init_crypto();
    std::string bytes(32, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ (i * 7));
    return bytes;
  }();
  return s;
}

// Up to 8 changes of 3 bytes each (what, where, byte): overwrite, insert or delete.
std::string changed(std::string text, std::string_view edits) {
  for (int n = 0; n < 8 && edits.size() >= 3; ++n, edits.remove_prefix(3)) {
    const auto op = static_cast<unsigned char>(edits[0]) % 3;
    const std::size_t where = static_cast<unsigned char>(edits[1]);
    if (op == 1) {
      text.insert(text.begin() + static_cast<std::ptrdiff_t>(std::min(where, text.size())), edits[2]);
    } else if (!text.empty() && op == 0) {
      text[where % text.size()] = edits[2];
    } else if (!text.empty()) {
      text.erase(where % text.size(), 1);
    }
  }
  return text;
}

// HS256 over the header and claims texts as given, with the service's secret (sign_jwt writes
// its own header).
std::string signed_token(std::string_view header, std::string_view claims) {
  using namespace quorvel::account;
  const std::string input = base64url_encode(header) + "." + base64url_encode(claims);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret().data()), secret().size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(input.data()), input.size());
  crypto_auth_hmacsha256_final(&state, mac);
  return input + "." + base64url_encode(std::string_view(reinterpret_cast<const char*>(mac), sizeof mac));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  using namespace quorvel::account;
  using fuzz::require;
  fuzz::FuzzInput in(data, size);
  const std::uint8_t mode = in.byte() % 3;

  if (mode == 0) {
    // A token of the fuzzer's own: nobody but the service can sign one.
    const JwtCheck check = verify_jwt(in.rest(), secret(), kNow);
    require(!check.claims, "a token not signed with the secret is refused");
    return 0;
  }

  if (mode == 1) {
    // A token the service signed, then changed.
    const std::int64_t lifetime = static_cast<std::int64_t>(in.byte()) - 64;
    Json claims = Json::object();
    claims["sub"] = utf8_lossy(in.text());
    claims["exp"] = kNow + lifetime;
    const std::string token = sign_jwt(claims, secret());
    const std::string given = changed(token, in.rest());
    const JwtCheck check = verify_jwt(given, secret(), kNow);
    if (given != token) {
      require(!check.claims && check.problem != JwtProblem::expired, "a changed token is refused as not signed");
    } else if (lifetime > 0) {
      require(check.claims && (*check.claims)["sub"] == claims["sub"], "the service's own token verifies");
    } else {
      require(!check.claims && check.problem == JwtProblem::expired, "a token whose time is up is expired");
    }
    return 0;
  }

  // Any header and claims, signed with the service's secret.
  const std::string header(in.text());
  const std::string claims(in.rest());
  const JwtCheck check = verify_jwt(signed_token(header, claims), secret(), kNow);
  if (check.claims) {
    const auto h = SortedJson::parse(header, nullptr, false);
    require(h.is_object() && h.contains("alg") && h["alg"] == "HS256", "only HS256 is accepted");
    require(check.claims->is_object() && (*check.claims)["exp"].is_number_integer(), "the claims carry an expiry");
  }
  return 0;
}
