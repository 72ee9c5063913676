// See transport_win32.h. WinHTTP's own redirects, cookies and automatic log-on are off: the
// client's request loop and cookie store do that work, the same on both builds. Texts with
// "(%d) %s" carry WinHTTP's error number and winhttp.dll's text for it.
#include "update/http/transport_win32.h"

// clang-format off
#include <windows.h>
#include <winhttp.h>
// clang-format on

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "update/allocation_seam.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/answer_head_reader.h"
#include "update/http/content_length.h"
#include "update/http/secure_protocols_win32.h"
#include "update/http/worker_thread.h"
#include "update/platform/utf16_text.h"

namespace update {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kIdleInterval = std::chrono::milliseconds(50);
// Larger reads mean fewer blocks, so fewer receive-data events for the same body; the same
// half megabyte as the Linux transport's receive buffer.
constexpr DWORD kMaxBlock = 512 * 1024;
constexpr int kMaxResends = 3;

struct HandleCloser {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, HandleCloser>;

// winhttp.dll's text for its error numbers; the system's for the others.
std::string ErrorText(DWORD code) {
  wchar_t buffer[1024] = {};
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const HMODULE module = ::GetModuleHandleW(L"winhttp.dll");
  if (module != nullptr) flags |= FORMAT_MESSAGE_FROM_HMODULE;
  const DWORD length =
      ::FormatMessageW(flags, module, code, 0, buffer, static_cast<DWORD>(std::size(buffer)), nullptr);
  std::wstring_view text(buffer, length);
  while (!text.empty() && std::wstring_view(L" \t\r\n.").find(text.back()) != std::wstring_view::npos)
    text.remove_suffix(1);
  return ToUtf8(text);
}

std::string Coded(const char* what, DWORD code) {
  return CodedMessage(what, static_cast<long>(code), ErrorText(code));
}

// Header texts travel as the system's code page both ways, so a cookie goes back byte for byte.
std::string FromWide(std::wstring_view text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                        nullptr);
  return out;
}

std::wstring ToWide(std::string_view text) {
  if (text.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

DWORD WinHttpScheme(AuthScheme scheme) {
  switch (scheme) {
    case AuthScheme::kBasic:
      return WINHTTP_AUTH_SCHEME_BASIC;
    case AuthScheme::kDigest:
      return WINHTTP_AUTH_SCHEME_DIGEST;
    case AuthScheme::kNtlm:
      return WINHTTP_AUTH_SCHEME_NTLM;
    case AuthScheme::kNegotiate:
      return WINHTTP_AUTH_SCHEME_NEGOTIATE;
    case AuthScheme::kNone:
      break;
  }
  return 0;
}

// The secure-failure flags that name a problem with the server's certificate, as against the
// secure channel itself (SECURITY_CHANNEL_ERROR).
constexpr DWORD kCertificateFlags =
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED | WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID | WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID |
    WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE;

// Keeps the flags of a secure failure for the request whose context is a DWORD to hold them.
void CALLBACK SecureFailureCallback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                                    DWORD length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || length < sizeof(DWORD)) return;
  *reinterpret_cast<DWORD*>(context) |= *static_cast<const DWORD*>(information);
}

// secure_flags: what the secure-failure callback reported. ERROR_WINHTTP_SECURE_FAILURE covers the
// certificate and the secure channel alike; only a certificate problem gets the certificate text.
[[noreturn]] void ThrowSendFailure(DWORD code, DWORD secure_flags) {
  const std::string cause = TransportCause("WinHTTP", static_cast<long>(code), ErrorText(code));
  switch (code) {
    case ERROR_WINHTTP_SECURE_FAILURE:
      if (secure_flags != 0 && (secure_flags & kCertificateFlags) == 0)
        throw ENetHTTPRequestException(kUnknownError, cause);
      throw ENetHTTPCertificateException(kCertificateInvalid, cause);
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      throw ENetHTTPCertificateException(kCertificateInvalid, cause);
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
      throw ENetHTTPCertificateException(kClientCertificate, cause);
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      throw EOutOfMemory(kOutOfMemory);
    default:
      throw ENetHTTPRequestException(kUnknownError, cause);
  }
}

// An option this WinHTTP does not know (XP SP3 has WinHTTP 5.1) is left to its own behaviour
// rather than failing the run.
void SetNumber(HINTERNET handle, DWORD option, DWORD value) {
  if (::WinHttpSetOption(handle, option, &value, sizeof value)) return;
  const DWORD error = ::GetLastError();
  if (error != ERROR_WINHTTP_INVALID_OPTION)
    throw ENetHTTPRequestException(Coded(kErrorOpeningRequest, error));
}

void OfferNewerTls(HINTERNET session) {
  AskForNewerTls([session](std::uint32_t protocols) {
    DWORD value = protocols;
    return ::WinHttpSetOption(session, WINHTTP_OPTION_SECURE_PROTOCOLS, &value, sizeof value) != FALSE;
  });
}

void AddHeader(HINTERNET request, std::string_view name, std::string_view value) {
  const std::wstring line = ToWide(std::string(name) + ": " + std::string(value));
  if (!::WinHttpAddRequestHeaders(request, line.c_str(), static_cast<DWORD>(line.size()),
                                  WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
    throw ENetHTTPRequestException(Coded(kErrorAddingHeader, ::GetLastError()));
}

AnswerHead ReadHead(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                             WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX))
    throw ENetHTTPResponseException(Coded(kErrorQueryingHeaders, ::GetLastError()));
  size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  DWORD error = ::GetLastError();
  if (error == ERROR_WINHTTP_HEADER_NOT_FOUND) return AnswerHead{static_cast<int>(status), {}};
  if (error != ERROR_INSUFFICIENT_BUFFER)
    throw ENetHTTPResponseException(Coded(kErrorQueryingHeaders, error));
  std::wstring raw(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(raw.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
    throw ENetHTTPResponseException(Coded(kErrorQueryingHeaders, ::GetLastError()));
  raw.resize(size / sizeof(wchar_t));
  AnswerHead head = ReadAnswerHead(FromWide(raw));
  head.status = static_cast<int>(status);
  return head;
}

// The parts of an absolute address that WinHTTP takes separately.
struct UrlParts {
  bool secure = false;
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring target;  // path and query
};

UrlParts SplitUrl(const std::string& url) {
  const std::wstring wide = ToUtf16(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!::WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts))
    throw ENetURIException(kInvalidUrl);
  UrlParts split;
  split.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  split.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  split.port = parts.nPort;
  split.target.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  split.target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (split.target.empty()) split.target = L"/";
  return split;
}

DWORD Milliseconds(std::chrono::seconds duration) {
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

DWORD StallMilliseconds(const TransportSettings& settings) { return Milliseconds(settings.stall_timeout); }

// Thrown by the idle hook when a call passes its deadline; the call is then cancelled.
struct DeadlinePassed {};

}  // namespace

struct WinHttpTransport::Session {
  InternetHandle session;
  WorkerThread worker;
};

WinHttpTransport::WinHttpTransport(TransportSettings settings)
    : settings_(std::move(settings)), session_(std::make_unique<Session>()) {
  // No agent here: the client's User-Agent goes with each request. DEFAULT_PROXY is the machine's
  // static configuration, without automatic discovery.
  const DWORD access =
      settings_.bypass_proxy ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  session_->session.reset(::WinHttpOpen(nullptr, access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (!session_->session) throw ENetHTTPClientException(kNoSessionHandle);
  // The connect limit covers name look-up, connecting and the TLS handshake together: Exchange
  // measures it around the sending of the request. WinHTTP's own limits for the look-up and the
  // connection stay as a backstop. Sending and each read end after the stall limit.
  const int connect = static_cast<int>(Milliseconds(settings_.connect_timeout));
  const int stall = static_cast<int>(StallMilliseconds(settings_));
  if (!::WinHttpSetTimeouts(session_->session.get(), connect, connect, stall, stall))
    throw ENetHTTPClientException(kNoSessionHandle);
  OfferNewerTls(session_->session.get());
}

WinHttpTransport::~WinHttpTransport() = default;

// WinHTTP performs every scheme with explicit credentials (Negotiate through the system's security
// packages).
bool WinHttpTransport::CanLogOnWithPassword(AuthScheme scheme) const { return scheme != AuthScheme::kNone; }

ExchangeEnd WinHttpTransport::Exchange(const TransportRequest& request, TransportSink& sink) {
  const UrlParts url = SplitUrl(request.url);
  const InternetHandle connection(::WinHttpConnect(session_->session.get(), url.host.c_str(), url.port, 0));
  if (!connection) throw ENetHTTPClientException(ErrorConnectingMessage(ToUtf8(url.host)));
  InternetHandle handle(::WinHttpOpenRequest(
      connection.get(), request.head ? L"HEAD" : L"GET", url.target.c_str(), nullptr, WINHTTP_NO_REFERER,
      WINHTTP_DEFAULT_ACCEPT_TYPES, url.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!handle) throw ENetHTTPRequestException(Coded(kErrorOpeningRequest, ::GetLastError()));
  HINTERNET raw = handle.get();
  SetNumber(raw, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER);
  SetNumber(raw, WINHTTP_OPTION_DISABLE_FEATURE, WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS);
  SetNumber(raw, WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
  AddHeader(raw, "User-Agent", request.user_agent);
  if (!request.cookie.empty()) AddHeader(raw, "Cookie", request.cookie);

  // Basic goes with the first request; the other schemes answer the server's challenge.
  const DWORD scheme = WinHttpScheme(request.auth);
  const std::wstring user = ToUtf16(request.user);
  const std::wstring password = ToUtf16(request.password);
  const auto set_credentials = [&] {
    return ::WinHttpSetCredentials(raw, WINHTTP_AUTH_TARGET_SERVER, scheme, user.c_str(), password.c_str(),
                                   nullptr) != FALSE;
  };
  bool credentials_sent = scheme == WINHTTP_AUTH_SCHEME_BASIC && set_credentials();

  DWORD secure_flags = 0;
  ::WinHttpSetStatusCallback(raw, SecureFailureCallback, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

  // Closing the request handle makes a blocked call return; the handle is then gone.
  const auto cancel = [&handle] { handle.reset(); };
  Session& session = *session_;
  const auto blocking = [&](const std::function<DWORD()>& call, std::optional<Clock::time_point> deadline) {
    DWORD error = ERROR_SUCCESS;
    const auto idle = [&sink, deadline] {
      if (deadline && Clock::now() >= *deadline) throw DeadlinePassed{};
      sink.OnIdle();
    };
    session.worker.Run([&] { error = call(); }, idle, cancel, kIdleInterval);
    return error;
  };
  // Sending covers the look-up, the connection and the TLS handshake: it must end within the
  // connect limit. Closing the handle does not stop every step of it (wine's handshake goes on), so
  // the reads of the handshake also wait no longer than that limit.
  const DWORD stall = StallMilliseconds(settings_);
  const auto limit_reads = [raw](DWORD milliseconds) {
    SetNumber(raw, WINHTTP_OPTION_RECEIVE_TIMEOUT, milliseconds);
    // The wait for the answer head has a limit of its own (90 s by default).
    SetNumber(raw, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, milliseconds);
  };
  const auto send = [&] {
    limit_reads(std::min(stall, Milliseconds(settings_.connect_timeout)));
    DWORD error;
    try {
      error = blocking(
          [raw, &secure_flags] {
            return ::WinHttpSendRequest(raw, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0,
                                        reinterpret_cast<DWORD_PTR>(&secure_flags))
                       ? static_cast<DWORD>(ERROR_SUCCESS)
                       : ::GetLastError();
          },
          Clock::now() + settings_.connect_timeout);
    } catch (const DeadlinePassed&) {
      throw ENetHTTPRequestException(kUnknownError, kCauseConnectTimeout);
    }
    if (error == ERROR_SUCCESS) limit_reads(stall);
    return error;
  };
  const auto receive = [&] {
    return blocking(
        [raw] {
          return ::WinHttpReceiveResponse(raw, nullptr) ? static_cast<DWORD>(ERROR_SUCCESS)
                                                        : ::GetLastError();
        },
        std::nullopt);
  };

  AnswerHead head;
  int resends = 0;
  for (;;) {
    DWORD error = send();
    if (error == ERROR_SUCCESS) error = receive();
    // WinHTTP asks for the request again when a kept connection was closed under it; a few times
    // at most, so a server that keeps doing it cannot hold the exchange for ever.
    if (error == ERROR_WINHTTP_RESEND_REQUEST && ++resends <= kMaxResends) continue;
    if (error != ERROR_SUCCESS) ThrowSendFailure(error, secure_flags);
    head = ReadHead(raw);
    if (head.status == 401 && scheme != 0 && !credentials_sent) {
      credentials_sent = true;
      if (set_credentials()) continue;
    }
    break;
  }
  if (!HasValidFraming(head, request.head)) throw ENetHTTPRequestException(kUnknownError, kCauseBadFraming);
  if (!sink.OnHead(head)) return ExchangeEnd::kStopped;
  if (request.head) return ExchangeEnd::kComplete;

  const std::optional<std::int64_t> announced = FramedBodyLength(head, request.head);
  std::int64_t received = 0;
  // One buffer for every read, never filled before WinHTTP writes to it.
  const auto block = NewBlock<char>(kMaxBlock);
  for (;;) {
    DWORD size = 0;
    const DWORD error = blocking(
        [raw, &block, &size] {
          DWORD available = 0;
          if (!::WinHttpQueryDataAvailable(raw, &available)) return ::GetLastError();
          if (available == 0) return static_cast<DWORD>(ERROR_SUCCESS);
          if (!::WinHttpReadData(raw, block.get(), std::min(available, kMaxBlock), &size))
            return ::GetLastError();
          return static_cast<DWORD>(ERROR_SUCCESS);
        },
        std::nullopt);
    if (error != ERROR_SUCCESS) throw ENetHTTPResponseException(Coded(kErrorReadingData, error));
    if (size == 0) break;
    received += size;
    sink.OnBody(block.get(), size);
    if (!sink.OnBlockEnd()) return ExchangeEnd::kStopped;
  }
  // WinHTTP ends a body that the server cut short as if it were complete.
  if (announced && received < *announced)
    throw ENetHTTPResponseException(Coded(kErrorReadingData, ERROR_WINHTTP_CONNECTION_ERROR));
  return ExchangeEnd::kComplete;
}

}  // namespace update
