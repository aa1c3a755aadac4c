/*
 * Runs one blocking GET per call on a fresh libcurl handle and answers with the body or a pt-BR
 * cause. http_get sets the handle up and gives on_write a Transfer that lives on its own stack;
 * on_write applies the size limit, then passes each piece to the sink or the body and after that
 * to on_chunk. When on_write stops a transfer, libcurl knows only that the write failed, so the
 * reason waits in Transfer and http_get reads it before libcurl's own code. Calls share nothing
 * here but the one-time initialisation of libcurl.
 */
#include "shell/http_client.hpp"

#include <curl/curl.h>

#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "common/text.hpp"

namespace quorvel::shell {
namespace {

constexpr long kConnectTimeoutMs = 15000;
constexpr long kStallSeconds = 60;  // a transfer below one byte per second this long is given up
constexpr long kMaxRedirects = 5;
constexpr const char* kUserAgent = "Quorvel-Updater/1";

// Must run before the first handle is made. If the initialisation throws, call_once leaves the
// flag unset, so the next call tries again.
void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) throw std::runtime_error("libcurl could not be initialised");
  });
}

std::string with_code(std::string_view message, CURLcode code) {
  return std::string(message) + " (" + std::to_string(static_cast<int>(code)) + ")";
}

// Several codes share a sentence, and the number keeps them apart: CURLE_PARTIAL_FILE ends in
// "(18)", CURLE_RECV_ERROR in "(56)".
std::string describe(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return with_code("O endereço do servidor não foi encontrado.", code);
    case CURLE_COULDNT_CONNECT: return with_code("Não foi possível conectar ao servidor.", code);
    case CURLE_OPERATION_TIMEDOUT: return with_code("O servidor demorou demais para responder.", code);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM: return with_code("A conexão segura com o servidor falhou.", code);
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return with_code("O endereço do servidor é inválido.", code);
    case CURLE_TOO_MANY_REDIRECTS: return with_code("O servidor redirecionou vezes demais.", code);
    case CURLE_FILESIZE_EXCEEDED: return with_code("A resposta do servidor é grande demais.", code);
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING: return with_code("A conexão com o servidor foi interrompida.", code);
    default: return with_code("A comunicação com o servidor falhou.", code);
  }
}

// What on_write leaves for http_get. Both pointers are borrowed and must outlive the transfer. At
// most one of the three stop reasons is set, since each ends the transfer.
struct Transfer {
  CURL* curl = nullptr;
  const HttpGetOptions* options = nullptr;
  std::string body;
  // Counted here and not taken from body, which stays empty when a sink takes the pieces.
  std::uint64_t received = 0;
  bool too_large = false;
  std::optional<Error> sink_failure;
  std::exception_ptr failure;  // thrown by on_chunk: carried past libcurl's C frames
};

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
  auto& t = *static_cast<Transfer*>(user);
  const std::size_t n = size * count;
  // Checked before the piece is kept, so nothing of a piece that crosses the limit is passed on.
  // With max_bytes 100 and 90 received, 10 more bytes pass and 16 are refused.
  if (t.options->max_bytes != 0 && t.received + n > t.options->max_bytes) {
    t.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  t.received += n;
  if (t.options->sink) {
    if (auto kept = t.options->sink(std::string_view(data, n)); !kept) {
      t.sink_failure = kept.error();
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    t.body.append(data, n);
  }
  if (t.options->on_chunk) {
    // libcurl answers -1 when the server announced no length; that becomes "none", while an
    // announced 0 stays 0.
    curl_off_t length = -1;
    std::optional<std::uint64_t> announced;
    if (curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) {
      announced = static_cast<std::uint64_t>(length);
    }
    try {
      t.options->on_chunk(std::string_view(data, n), announced);
    } catch (...) {
      t.failure = std::current_exception();
      return CURL_WRITEFUNC_ERROR;
    }
  }
  // Any other number than the bytes handed in would make libcurl abort the transfer.
  return n;
}

// RFC 6761: names under "invalid" never resolve, and resolvers should say so without asking
// anyone. The deployment's placeholder hosts are such names.
bool reserved_invalid_host(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> parsed(curl_url(), &curl_url_cleanup);
  // A URL that does not parse is not judged here: the answer is false, and the transfer itself
  // reports what is wrong with it.
  if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* host = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) != CURLUE_OK || host == nullptr) return false;
  std::string name = to_lower(host);
  curl_free(host);
  // A final dot only marks the name as fully qualified: "Host.INVALID." becomes "host.invalid" and
  // matches. The dot in ".invalid" keeps "notinvalid" from matching.
  if (name.ends_with('.')) name.pop_back();
  return name == "invalid" || name.ends_with(".invalid");
}

}  // namespace

Result<std::string> http_get(const std::string& url, const HttpGetOptions& options) {
  init_curl();
  if (reserved_invalid_host(url)) return fail(describe(CURLE_COULDNT_RESOLVE_HOST));
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return fail(describe(CURLE_FAILED_INIT));
  Transfer transfer;
  transfer.curl = curl.get();
  transfer.options = &options;
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Without these two lines libcurl would also accept other schemes it was built with, such as
  // ftp.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  // Keeps libcurl from using signals for its timeouts, which does not suit a program with several
  // threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // Makes a status of 400 or above end as CURLE_HTTP_RETURNED_ERROR, so an error page is not
  // delivered as the body.
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // Independent of the overall timeout: a long download may go on for as long as its bytes keep
  // coming.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
  if (options.timeout.count() > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
  if (options.max_bytes != 0) {
    // Refuses by the announced length, before the body is transferred; on_write's own count covers
    // a body whose length was not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_bytes));
  }
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_write);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  // The reasons kept by on_write come before the code, which would be a plain write error for all
  // three and lose the cause. Rethrowing waits until libcurl has returned.
  if (transfer.failure) std::rethrow_exception(transfer.failure);
  if (transfer.too_large) return fail(describe(CURLE_FILESIZE_EXCEEDED));
  if (transfer.sink_failure) return tl::unexpected(*transfer.sink_failure);
  if (code == CURLE_HTTP_RETURNED_ERROR) {
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return fail("O servidor respondeu " + std::to_string(status) + ".");
  }
  if (code != CURLE_OK) return fail(describe(code));
  return std::move(transfer.body);
}

}  // namespace quorvel::shell
