#pragma once

// How the operating system says no: the Windows error code and the system's own message for
// it. Every call of the seam that can fail answers one of these, never an exception.

#include <cstdint>
#include <string>

#include <tl/expected.hpp>

namespace quorvel::platform {

struct OsError {
  std::uint32_t code = 0;
  std::string message;  // as the system words it (FormatMessage), trailing line break included

  // "message (code)": the system's message without trailing white space, a blank and the
  // decimal code in parentheses, as user texts carry a system failure.
  [[nodiscard]] std::string text() const;
  // "message (0xHHHHHHHH)": the form of the elevation request's own failure.
  [[nodiscard]] std::string hex_text() const;
};

template <class T>
using OsResult = tl::expected<T, OsError>;
using OsStatus = OsResult<void>;

[[nodiscard]] inline tl::unexpected<OsError> os_fail(OsError error) { return tl::unexpected<OsError>(std::move(error)); }

// NTSTATUS: negative is a failure.
using NtStatus = std::int32_t;
inline constexpr NtStatus STATUS_SUCCESS = 0;
inline constexpr NtStatus STATUS_INVALID_HANDLE = static_cast<NtStatus>(0xC0000008);
inline constexpr NtStatus STATUS_INVALID_PARAMETER = static_cast<NtStatus>(0xC000000D);
inline constexpr NtStatus STATUS_ACCESS_DENIED = static_cast<NtStatus>(0xC0000022);
inline constexpr NtStatus STATUS_NOT_SUPPORTED = static_cast<NtStatus>(0xC00000BB);
inline constexpr NtStatus STATUS_NOT_FOUND = static_cast<NtStatus>(0xC0000225);

// The Windows error codes the program looks at.
namespace win {
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr std::uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::uint32_t ERROR_INVALID_DRIVE = 15;
inline constexpr std::uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr std::uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr std::uint32_t ERROR_NOT_SUPPORTED = 50;
inline constexpr std::uint32_t ERROR_BAD_NETPATH = 53;
inline constexpr std::uint32_t ERROR_BAD_NET_NAME = 67;
inline constexpr std::uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr std::uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::uint32_t ERROR_INSUFFICIENT_BUFFER = 122;
inline constexpr std::uint32_t ERROR_INVALID_NAME = 123;
inline constexpr std::uint32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr std::uint32_t ERROR_ALREADY_EXISTS = 183;
inline constexpr std::uint32_t ERROR_BAD_EXE_FORMAT = 193;
inline constexpr std::uint32_t ERROR_MORE_DATA = 234;
inline constexpr std::uint32_t WAIT_TIMEOUT = 258;
inline constexpr std::uint32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr std::uint32_t ERROR_DIRECTORY = 267;
inline constexpr std::uint32_t ERROR_ELEVATION_REQUIRED = 740;
inline constexpr std::uint32_t ERROR_FILE_INVALID = 1006;
inline constexpr std::uint32_t ERROR_CANCELLED = 1223;
inline constexpr std::uint32_t WSAEACCES = 10013;
}  // namespace win

// The file, or a folder on its path, does not exist.
[[nodiscard]] inline bool is_missing(const OsError& error) {
  return error.code == win::ERROR_FILE_NOT_FOUND || error.code == win::ERROR_PATH_NOT_FOUND;
}

}  // namespace quorvel::platform
