// An answer's Content-Length, read one way by the client and by both transports (RFC 9112 6.3,
// RFC 9110 8.6): what the response reports, and whether the body can be framed by it.
#pragma once

#include <cstdint>
#include <optional>

#include "update/http/http_transport.h"

namespace update {

// Every Content-Length field of an answer taken together.
struct ContentLengthFields {
  enum class State { kAbsent, kValid, kInvalid };
  State state = State::kAbsent;
  std::int64_t value = 0;  // when kValid
};

// Valid: each field is a plain decimal number (or a list of them) and all agree, so "5" and "5"
// give 5. Invalid: a value such as "abc", "-5", "0x10", "12abc" or "", one past 2^63 - 1, or
// values that differ.
ContentLengthFields ReadContentLength(const AnswerHead& head);

// The length the response and the receive-data events report: a valid value; 0 when the fields
// are absent or invalid.
std::int64_t ReportedContentLength(const AnswerHead& head);

// Whether an answer carries a body: not an answer to HEAD, and not 1xx, 204 or 304.
bool CarriesBody(const AnswerHead& head, bool head_request);

// An answer that carries a body and whose Content-Length is invalid cannot be framed: the
// transport fails with its failure for a malformed answer. Any other answer can.
bool HasValidFraming(const AnswerHead& head, bool head_request);

// The length a complete body must have: the Content-Length of an answer that carries a body
// framed by it (no Transfer-Encoding, which overrides it); nullopt for any other.
std::optional<std::int64_t> FramedBodyLength(const AnswerHead& head, bool head_request);

}  // namespace update
