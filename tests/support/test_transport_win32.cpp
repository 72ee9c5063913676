// See test_transport.h: WinHTTP on Windows. Its texts carry winhttp.dll's text for the number,
// which wine leaves empty; wine also passes the socket's time-out (10060) through where Windows
// reports its own (12002).
#include <windows.h>

#include <string_view>

#include "tests/support/test_transport.h"
#include "tests/support/under_wine.h"
#include "update/http/transport_win32.h"
#include "update/platform/utf16_text.h"

namespace testing_support {
namespace {

std::string ReadFailure(DWORD code) {
  wchar_t buffer[1024] = {};
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      ::GetModuleHandleW(L"winhttp.dll"), code, 0, buffer, 1024, nullptr);
  std::wstring_view text(buffer, length);
  while (!text.empty() && std::wstring_view(L" \t\r\n.").find(text.back()) != std::wstring_view::npos)
    text.remove_suffix(1);
  return "Error reading data: (" + std::to_string(code) + ") " + update::ToUtf8(text);
}

}  // namespace

std::unique_ptr<update::HttpTransport> MakeTestTransport(const update::TransportSettings& settings) {
  return std::make_unique<update::WinHttpTransport>(settings);
}

const TransportExpectations& ExpectedOfTransport() {
  static const TransportExpectations expectations{
      .partial_body = ReadFailure(12030),  // ERROR_WINHTTP_CONNECTION_ERROR
      .stalled_body = ReadFailure(UnderWine() ? 10060 : 12002),
      .names_certificate_problems = !UnderWine(),
      // WinHTTP removes the chunk framing and gives no sign that the last chunk never came.
      .detects_missing_last_chunk = false,
      .negotiates_with_password = true,
      // Connection is WinHTTP's own header for keeping the connection.
      .request_head = [](const std::string& request_line, const std::string& host,
                         const std::string& user_agent) {
        return request_line + "\r\nUser-Agent: " + user_agent + "\r\nHost: " + host +
               "\r\nConnection: Keep-Alive\r\n\r\n";
      }};
  return expectations;
}

}  // namespace testing_support
