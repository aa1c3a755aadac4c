// HTTP GET for the updater on Windows: WinHTTP, with the system's proxy settings and its
// certificate store. The same promises as the libcurl client of the Linux build
// (shell/http_client.hpp); where a text carries a code, it is WinHTTP's error number.

#include "shell/http_client.hpp"

#include <algorithm>
#include <cwchar>
#include <optional>
#include <string>

#include "common/text.hpp"
#include "common/utf.hpp"

// After the project's headers: Windows' macros would rewrite names of theirs.
#include <windows.h>
#include <winhttp.h>

namespace quorvel::shell {
namespace {

// Upper bound for name lookup and for connecting, each on its own; a shorter timeout from the
// caller wins.
constexpr int kConnectTimeoutMs = 15000;
constexpr int kStallMs = 60000;  // a transfer that sends nothing this long is given up
constexpr DWORD kMaxRedirects = 5;
constexpr const wchar_t* kUserAgent = L"Quorvel-Updater/1";

// Each UTF-16 unit becomes one wchar_t, which is 16 bits on Windows, so surrogate pairs pass
// through intact.
std::wstring wide(std::string_view text) {
  const std::u16string units = utf8_to_utf16_lossy(text);
  return std::wstring(units.begin(), units.end());
}

std::string with_code(std::string_view message, DWORD code) {
  return std::string(message) + " (" + std::to_string(code) + ")";
}

// Related codes share one sentence, and the number in parentheses keeps them apart.
// ERROR_FILE_TOO_LARGE is a plain Win32 code that http_get itself passes in when max_bytes is
// exceeded.
std::string describe(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return with_code("O endereço do servidor não foi encontrado.", code);
    case ERROR_WINHTTP_CANNOT_CONNECT: return with_code("Não foi possível conectar ao servidor.", code);
    case ERROR_WINHTTP_TIMEOUT: return with_code("O servidor demorou demais para responder.", code);
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR: return with_code("A conexão segura com o servidor falhou.", code);
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
    case ERROR_WINHTTP_INVALID_URL: return with_code("O endereço do servidor é inválido.", code);
    case ERROR_WINHTTP_REDIRECT_FAILED: return with_code("O servidor redirecionou vezes demais.", code);
    case ERROR_FILE_TOO_LARGE: return with_code("A resposta do servidor é grande demais.", code);
    case ERROR_WINHTTP_CONNECTION_ERROR:
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return with_code("A conexão com o servidor foi interrompida.", code);
    default: return with_code("A comunicação com o servidor falhou.", code);
  }
}

// Owns one WinHTTP handle, or null after a failed open, and closes it on every return from
// http_get. Copies are deleted because two owners would close the same handle twice. Locals are
// destroyed in reverse order, so the request closes before its connection, and the connection
// before its session.
struct InternetHandle {
  HINTERNET h = nullptr;
  explicit InternetHandle(HINTERNET handle) : h(handle) {}
  ~InternetHandle() {
    if (h != nullptr) WinHttpCloseHandle(h);
  }
  InternetHandle(const InternetHandle&) = delete;
  InternetHandle& operator=(const InternetHandle&) = delete;
};

// RFC 6761: names under "invalid" never resolve, and resolvers should say so without asking
// anyone. The deployment's placeholder hosts are such names.
bool reserved_invalid_host(std::string host) {
  host = to_lower(host);
  if (host.ends_with('.')) host.pop_back();
  // The dot in the suffix keeps to whole labels: "Updates.INVALID." becomes "updates.invalid" and
  // matches, while "notinvalid" does not.
  return host == "invalid" || host.ends_with(".invalid");
}

}  // namespace

Result<std::string> http_get(const std::string& url, const HttpGetOptions& options) {
  const std::wstring wurl = wide(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  // With no buffers given, a length of -1 asks for a pointer into wurl plus the component's
  // length. The pieces are not null-terminated, so they are copied by length below, and wurl must
  // stay alive until then.
  parts.dwSchemeLength = static_cast<DWORD>(-1);
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wurl.c_str(), 0, 0, &parts)) return fail(describe(GetLastError()));
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return fail(describe(ERROR_WINHTTP_UNRECOGNIZED_SCHEME));
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  // Answered before a session is opened, so such a host costs no lookup and reads like a failed
  // one.
  if (reserved_invalid_host(utf16_to_utf8_lossy(std::u16string(host.begin(), host.end())))) {
    return fail(describe(ERROR_WINHTTP_NAME_NOT_RESOLVED));
  }
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  // The query keeps its question mark: "/a?b=1" is split into "/a" and "?b=1" and joined again
  // here.
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  InternetHandle session(WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                     WINHTTP_NO_PROXY_BYPASS, 0));
  if (session.h == nullptr) {
    // Windows before 8.1 knows no automatic proxy: the default one then.
    session.h = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
  }
  if (session.h == nullptr) return fail(describe(GetLastError()));
  // The whole exchange is bounded by the receive time-outs below and the check in the loop.
  const int limit = options.timeout.count() > 0 ? static_cast<int>(options.timeout.count()) : kStallMs;
  // The order is resolve, connect, send, receive. A timeout of 20000 gives 15000, 15000, 20000,
  // 20000; without one, the last two are 60000.
  WinHttpSetTimeouts(session.h, std::min(limit, kConnectTimeoutMs), std::min(limit, kConnectTimeoutMs),
                     std::min(limit, kStallMs), std::min(limit, kStallMs));
  DWORD redirects = kMaxRedirects;
  WinHttpSetOption(session.h, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, &redirects, sizeof redirects);
  // A redirect from https to http is refused, as with the Linux client's protocol list.
  DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
  WinHttpSetOption(session.h, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);

  InternetHandle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
  if (connection.h == nullptr) return fail(describe(GetLastError()));
  // The scheme, not the port, decides on TLS: without WINHTTP_FLAG_SECURE an https address would
  // be requested in plain HTTP.
  InternetHandle request(WinHttpOpenRequest(connection.h, L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                            WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0));
  if (request.h == nullptr) return fail(describe(GetLastError()));
  const ULONGLONG started = GetTickCount64();
  // The session is synchronous, so both calls block. The second runs only if the first succeeded,
  // and the error is read before the handles' destructors can change it.
  if (!WinHttpSendRequest(request.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(request.h, nullptr)) {
    return fail(describe(GetLastError()));
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                           &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return fail(describe(GetLastError()));
  }
  // Anything outside 200 to 299 ends here with its body unread, so an error page never reaches the
  // sink.
  if (status < 200 || status >= 300) return fail("O servidor respondeu " + std::to_string(status) + ".");
  std::optional<std::uint64_t> announced;
  wchar_t length_text[32] = {};
  // The status query used this variable for its own size, so it is set back to the full buffer, in
  // bytes.
  size = sizeof length_text;
  // A missing length, as in a chunked response, is no error: announced stays empty and the limit
  // is enforced only while reading.
  if (WinHttpQueryHeaders(request.h, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, length_text, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    // Parsed from text into 64 bits, because WinHTTP's plain numeric form is a 32-bit value.
    announced = std::wcstoull(length_text, nullptr, 10);
  }
  if (announced && options.max_bytes != 0 && *announced > options.max_bytes) {
    return fail(describe(ERROR_FILE_TOO_LARGE));
  }

  std::string body;
  std::uint64_t received = 0;
  char buffer[64 * 1024];
  for (;;) {
    if (options.timeout.count() > 0 && GetTickCount64() - started > static_cast<ULONGLONG>(options.timeout.count())) {
      return fail(describe(ERROR_WINHTTP_TIMEOUT));
    }
    DWORD got = 0;
    if (!WinHttpReadData(request.h, buffer, sizeof buffer, &got)) return fail(describe(GetLastError()));
    if (got == 0) break;
    // Checked before the chunk is handed on, so neither the sink nor the body gets a byte past
    // max_bytes; 0 means no limit.
    if (options.max_bytes != 0 && received + got > options.max_bytes) return fail(describe(ERROR_FILE_TOO_LARGE));
    received += got;
    const std::string_view chunk(buffer, got);
    // With a sink the body stays empty, and success returns an empty string. The chunk points into
    // buffer, which the next read overwrites. The sink's error ends the transfer and is returned
    // unchanged.
    if (options.sink) {
      if (auto kept = options.sink(chunk); !kept) return tl::unexpected(kept.error());
    } else {
      body.append(chunk);
    }
    if (options.on_chunk) options.on_chunk(chunk, announced);
  }
  // An early end of the connection can look like a normal end of data; the count exposes it. A
  // sink has already received the partial data by then.
  if (announced && received != *announced) return fail(describe(ERROR_WINHTTP_CONNECTION_ERROR));
  return body;
}

}  // namespace quorvel::shell
