// See transport_curl.h. curl's callbacks never let an exception through: they store it, make curl
// stop, and Exchange rethrows it after curl has returned.
#include "update/http/transport_curl.h"

#include <curl/curl.h>

#include <cstring>
#include <exception>
#include <string_view>

#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/http/answer_head_reader.h"
#include "update/http/content_length.h"
#include "update/http/curl_library_curl.h"

namespace update {
namespace {

constexpr auto kIdleInterval = std::chrono::milliseconds(40);
// Larger reads mean fewer system calls and blocks, so fewer receive-data events for the same body.
// Past half a megabyte a read gains little, and a block stays a small step of the bar.
constexpr long kReceiveBufferSize = 512 * 1024;

struct EasyDeleter {
  void operator()(CURL* easy) const { Curl().easy_cleanup(easy); }
};
struct MultiDeleter {
  void operator()(CURLM* multi) const { Curl().multi_cleanup(multi); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { Curl().slist_free_all(list); }
};
using ListHandle = std::unique_ptr<curl_slist, ListDeleter>;

// Keeps the easy handle in the multi handle for one exchange; removing it mid-transfer closes
// the connection, which is what an exchange ended by an exception needs.
class Attachment {
 public:
  Attachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    if (Curl().multi_add_handle(multi_, easy_) != CURLM_OK) throw ENetHTTPRequestException(kUnknownError);
  }
  ~Attachment() { Curl().multi_remove_handle(multi_, easy_); }
  Attachment(const Attachment&) = delete;
  Attachment& operator=(const Attachment&) = delete;

 private:
  CURLM* multi_;
  CURL* easy_;
};

using Clock = std::chrono::steady_clock;

// What curl's callbacks share during one exchange.
struct ExchangeState {
  ExchangeState(TransportSink& s, bool head) : sink(s), head_request(head) {}
  TransportSink& sink;
  bool head_request;
  AnswerHeadReader reader;
  // Set once the connection to the server is up (through any proxy tunnel, TLS included) and the
  // request is about to go out: the connect limit has ended and the stall limit runs.
  bool request_started = false;
  Clock::time_point last_byte;  // the last byte received, or the request's start
  bool head_seen = false;       // a final (non-1xx) answer head has been handed on
  // Body bytes handed on since the last block ended. curl passes what one read brought in pieces
  // of at most 16 KiB (CURL_MAX_WRITE_SIZE); the block is what it read until it had nothing more
  // ready, or a receive buffer's worth.
  std::size_t unblocked = 0;
  bool stopped = false;
  std::exception_ptr failure;

  bool Interrupted() const { return stopped || failure; }
};

void EndBlock(ExchangeState& state) noexcept {
  if (state.unblocked == 0 || state.Interrupted()) return;
  state.unblocked = 0;
  try {
    if (!state.sink.OnBlockEnd()) state.stopped = true;
  } catch (...) {
    state.failure = std::current_exception();
  }
}

// Takes one line of an answer head; hands the head on at its blank line. A proxy's answer to
// CONNECT never comes here (CURLOPT_SUPPRESS_CONNECT_HEADERS): it is no answer of the server's.
bool TakeHeaderLine(ExchangeState& state, std::string_view line) {
  if (!state.reader.TakeLine(line)) return true;
  const AnswerHead& head = state.reader.Head();
  // 1xx answers are interim; the transport reads on to the real answer.
  if (head.status < 200) return true;
  if (!HasValidFraming(head, state.head_request))
    throw ENetHTTPRequestException(kUnknownError, kCauseBadFraming);
  state.head_seen = true;
  return state.sink.OnHead(head);
}

int PrerequestCallback(void* user, char*, char*, int, int) noexcept {
  auto& state = *static_cast<ExchangeState*>(user);
  state.request_started = true;
  state.last_byte = Clock::now();
  return CURL_PREREQFUNC_OK;
}

std::size_t HeaderCallback(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& state = *static_cast<ExchangeState*>(user);
  const std::size_t length = size * count;
  state.last_byte = Clock::now();
  try {
    if (length == 0 || TakeHeaderLine(state, std::string_view(data, length))) return length;
    state.stopped = true;
  } catch (...) {
    state.failure = std::current_exception();
  }
  return 0;
}

std::size_t WriteCallback(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto& state = *static_cast<ExchangeState*>(user);
  const std::size_t length = size * count;
  state.last_byte = Clock::now();
  if (!state.Interrupted()) {
    try {
      state.sink.OnBody(data, length);
      state.unblocked += length;
    } catch (...) {
      state.failure = std::current_exception();
    }
    if (state.unblocked >= static_cast<std::size_t>(kReceiveBufferSize)) EndBlock(state);
  }
  // Anything but the length handed over makes curl end the transfer.
  if (!state.Interrupted()) return length;
  return length == 0 ? 1 : 0;
}

long CurlAuth(AuthScheme scheme) {
  switch (scheme) {
    case AuthScheme::kBasic:
      return static_cast<long>(CURLAUTH_BASIC);
    case AuthScheme::kDigest:
      return static_cast<long>(CURLAUTH_DIGEST);
    case AuthScheme::kNtlm:
      return static_cast<long>(CURLAUTH_NTLM);
    case AuthScheme::kNegotiate:
      return static_cast<long>(CURLAUTH_NEGOTIATE);
    case AuthScheme::kNone:
      break;
  }
  return static_cast<long>(CURLAUTH_NONE);
}

// A TLS 1.3 server that demands a client certificate says so in its alert; under TLS 1.2 the
// alert is a plain handshake failure and cannot be told apart.
bool ClientCertificateDemanded(const char* error_text) {
  return std::strstr(error_text, "certificate required") != nullptr;
}

// curl's own words for a failure: the transfer's error text, else the code's.
std::string CurlCause(CURLcode code, const char* error_text) {
  return TransportCause("curl", code, *error_text != '\0' ? error_text : Curl().easy_strerror(code));
}

[[noreturn]] void ThrowFailure(CURLcode code, bool head_seen, const char* error_text) {
  switch (code) {
    case CURLE_OUT_OF_MEMORY:
      // curl also reports an answer head line past its 100 kB limit this way: a malformed answer,
      // not a shortage of memory.
      if (!head_seen) throw ENetHTTPRequestException(kUnknownError, CurlCause(code, error_text));
      throw EOutOfMemory(kOutOfMemory);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      throw ENetHTTPCertificateException(kCertificateInvalid, CurlCause(code, error_text));
    default:
      break;
  }
  if (!head_seen) {
    if (ClientCertificateDemanded(error_text))
      throw ENetHTTPCertificateException(kClientCertificate, CurlCause(code, error_text));
    throw ENetHTTPRequestException(kUnknownError, CurlCause(code, error_text));
  }
  throw ENetHTTPResponseException(CodedMessage(kErrorReadingData, code, Curl().easy_strerror(code)));
}

void InitCurlOnce() {
  static const CURLcode code = Curl().global_init(CURL_GLOBAL_DEFAULT);
  if (code != CURLE_OK) throw ENetHTTPClientException(kNoSessionHandle);
}

}  // namespace

struct CurlTransport::Handles {
  std::unique_ptr<CURL, EasyDeleter> easy;
  std::unique_ptr<CURLM, MultiDeleter> multi;
  char error_text[CURL_ERROR_SIZE] = "";  // lives as long as the easy handle that writes to it
};

CurlTransport::CurlTransport(TransportSettings settings) : settings_(std::move(settings)) {}

CurlTransport::Handles& CurlTransport::Started() {
  if (handles_) return *handles_;
  InitCurlOnce();
  auto handles = std::make_unique<Handles>();
  handles->multi.reset(Curl().multi_init());
  if (!handles->multi) throw ENetHTTPClientException(kNoSessionHandle);
  handles_ = std::move(handles);
  return *handles_;
}

CurlTransport::~CurlTransport() = default;

bool CurlTransport::CanLogOnWithPassword(AuthScheme scheme) const {
  switch (scheme) {
    case AuthScheme::kBasic:
    case AuthScheme::kDigest:
      return true;
    case AuthScheme::kNtlm:
      return (Curl().version_info(CURLVERSION_NOW)->features & CURL_VERSION_NTLM) != 0;
    case AuthScheme::kNegotiate:
      // curl's Negotiate (GSS-API) takes a Kerberos ticket from the credential cache; it has no
      // use for a password.
    case AuthScheme::kNone:
      break;
  }
  return false;
}

namespace {

ListHandle RequestHeaders(const TransportRequest& request) {
  ListHandle list;
  const auto add = [&list](const std::string& line) {
    curl_slist* grown = Curl().slist_append(list.get(), line.c_str());
    if (grown == nullptr) throw EOutOfMemory(kOutOfMemory);
    static_cast<void>(list.release());
    list.reset(grown);
  };
  add("Accept:");  // curl's own default header; the client sends none
  if (!request.cookie.empty()) add("Cookie: " + request.cookie);
  return list;
}

// Sets one option; a libcurl that refuses it (one older than the program needs, or built without
// what the option asks for) fails the exchange rather than running with the option missing: without
// the pre-request callback, say, the stall limit would never start and a silent server would hang
// the program.
template <typename Value>
void SetOption(CURL* easy, CURLoption option, Value value) {
  if (Curl().easy_setopt(easy, option, value) != CURLE_OK) throw ENetHTTPClientException(kNoSessionHandle);
}

void SetOptions(CURL* easy, const TransportRequest& request, const TransportSettings& settings,
                curl_slist* headers, ExchangeState& state, char* error_text) {
  using std::chrono::milliseconds;
  // First, so that any failure after it is described in error_text.
  SetOption(easy, CURLOPT_ERRORBUFFER, error_text);
  SetOption(easy, CURLOPT_URL, request.url.c_str());
  SetOption(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  SetOption(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // TLS 1.2 at least, whatever the system's TLS library would allow by its own configuration.
  SetOption(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
  if (request.head) {
    SetOption(easy, CURLOPT_NOBODY, 1L);
    // A HEAD answer's Content-Length frames nothing, and curl would fail the exchange on a value
    // such as "abc" that the client reads as 0.
    SetOption(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  } else {
    SetOption(easy, CURLOPT_HTTPGET, 1L);
  }
  SetOption(easy, CURLOPT_USERAGENT, request.user_agent.c_str());
  SetOption(easy, CURLOPT_HTTPHEADER, headers);
  SetOption(easy, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  if (request.auth != AuthScheme::kNone) {
    SetOption(easy, CURLOPT_HTTPAUTH, CurlAuth(request.auth));
    SetOption(easy, CURLOPT_USERNAME, request.user.c_str());
    SetOption(easy, CURLOPT_PASSWORD, request.password.c_str());
  }
  SetOption(easy, CURLOPT_NOSIGNAL, 1L);
  SetOption(easy, CURLOPT_CONNECTTIMEOUT_MS,
            static_cast<long>(std::chrono::duration_cast<milliseconds>(settings.connect_timeout).count()));
  SetOption(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  if (!settings.ca_file.empty()) SetOption(easy, CURLOPT_CAINFO, settings.ca_file.c_str());
  // Without bypass_proxy curl takes the proxy from http_proxy, https_proxy and all_proxy, and
  // passes over it for the hosts no_proxy names.
  if (settings.bypass_proxy) SetOption(easy, CURLOPT_NOPROXY, "*");
  SetOption(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  SetOption(easy, CURLOPT_PREREQFUNCTION, PrerequestCallback);
  SetOption(easy, CURLOPT_PREREQDATA, &state);
  SetOption(easy, CURLOPT_HEADERFUNCTION, HeaderCallback);
  SetOption(easy, CURLOPT_HEADERDATA, &state);
  SetOption(easy, CURLOPT_WRITEFUNCTION, WriteCallback);
  SetOption(easy, CURLOPT_WRITEDATA, &state);
}

// Runs the attached transfer to its end, calling the idle hook while it waits. Once the request
// has started, stall ends the transfer when that long passes without a byte: curl's own low-speed
// check averages over its whole period, so a server trickling under 1 byte/s would be cut off.
CURLcode Drive(CURLM* multi, ExchangeState& state, Clock::duration stall) {
  auto last_idle = Clock::now();
  for (;;) {
    int running = 0;
    const CURLMcode performed = Curl().multi_perform(multi, &running);
    // curl has read all it had ready: the block ends here.
    EndBlock(state);
    // Stopped or failed by the sink: the exchange ends without reading on (the caller's result).
    if (state.Interrupted()) return CURLE_ABORTED_BY_CALLBACK;
    if (performed == CURLM_OUT_OF_MEMORY) return CURLE_OUT_OF_MEMORY;
    if (performed != CURLM_OK) return CURLE_FAILED_INIT;
    if (running == 0) break;
    if (Curl().multi_poll(multi, nullptr, 0, static_cast<int>(kIdleInterval.count()), nullptr) != CURLM_OK)
      return CURLE_FAILED_INIT;
    const auto now = Clock::now();
    if (state.request_started && now - state.last_byte >= stall) return CURLE_OPERATION_TIMEDOUT;
    if (now - last_idle >= kIdleInterval && !state.Interrupted()) {
      last_idle = now;
      state.sink.OnIdle();
    }
  }
  int left = 0;
  while (CURLMsg* message = Curl().multi_info_read(multi, &left)) {
    if (message->msg == CURLMSG_DONE) return message->data.result;
  }
  return CURLE_FAILED_INIT;
}

}  // namespace

ExchangeEnd CurlTransport::Exchange(const TransportRequest& request, TransportSink& sink) {
  // A fresh easy handle per exchange: libcurl before 8.1.0 (Debian 12 has 7.88) keeps a pointer to
  // the previous transfer's freed header store in a reused handle and reads it when the first line
  // after a 1xx head is a folded one (curl issue 11101). The connection cache belongs to the multi
  // handle, so the download still reuses the probe's connection.
  Handles& handles = Started();
  handles.easy.reset(Curl().easy_init());
  CURL* easy = handles.easy.get();
  if (easy == nullptr) throw ENetHTTPClientException(kNoSessionHandle);
  ExchangeState state(sink, request.head);
  char* error_text = handles.error_text;
  error_text[0] = '\0';
  const ListHandle headers = RequestHeaders(request);
  SetOptions(easy, request, settings_, headers.get(), state, error_text);

  CURLcode result;
  {
    Attachment attachment(handles.multi.get(), easy);
    result = Drive(handles.multi.get(), state, settings_.stall_timeout);
  }
  if (state.failure) std::rethrow_exception(state.failure);
  if (state.stopped) return ExchangeEnd::kStopped;
  if (!state.head_seen) {
    // A proxy that refused the tunnel: its 407 is the answer, with nothing of its own (cookies, a
    // length, its page) passed on as the server's; any other refusal is a failed connection.
    long proxy_status = 0;
    Curl().easy_getinfo(easy, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
    if (proxy_status == 407)
      return sink.OnHead(AnswerHead{407, {}}) ? ExchangeEnd::kComplete : ExchangeEnd::kStopped;
    if (proxy_status != 0 && proxy_status / 100 != 2)
      throw ENetHTTPRequestException(kUnknownError, ProxyRefusedCause(proxy_status));
  }
  if (result != CURLE_OK) ThrowFailure(result, state.head_seen, error_text);
  if (!state.head_seen) throw ENetHTTPRequestException(kUnknownError, kCauseNoAnswer);
  return ExchangeEnd::kComplete;
}

}  // namespace update
