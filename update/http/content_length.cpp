// See content_length.h.
#include "update/http/content_length.h"

#include <limits>
#include <string_view>

#include "update/text/ascii.h"

namespace update {
namespace {

// Works out an answer's body length from its header fields and status. ReadContentLength folds the
// Content-Length values into one state and number, using Decimal for each; the functions after it
// combine that result with CarriesBody, which decides whether a body can follow at all. Nothing is
// stored between calls, so each one reads the head afresh.
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

// 1*DIGIT; nullopt for anything else and for a number past 2^63 - 1.
std::optional<std::int64_t> Decimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (const char c : digits) {
    if (!text::IsDigit(c)) return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, because signed overflow is undefined. With value
    // 922337203685477580, a 7 still fits and gives the largest number, while an 8 lowers the bound
    // to 922337203685477579 and is refused.
    if (value > (kLargest - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

bool Named(const std::pair<std::string, std::string>& field, std::string_view name) {
  return text::EqualsIgnoringCase(field.first, name);
}

}  // namespace

ContentLengthFields ReadContentLength(const AnswerHead& head) {
  constexpr ContentLengthFields kInvalid{ContentLengthFields::State::kInvalid, 0};
  ContentLengthFields fields;
  for (const auto& field : head.headers) {
    if (!Named(field, "Content-Length")) continue;
    // A field may hold a list of values (RFC 9110 5.6.1), as a proxy joining repeated fields
    // writes it; empty elements of a list do not count, but a field needs one value.
    bool has_value = false;
    std::string_view rest = field.second;
    for (bool last = false; !last;) {
      const std::size_t comma = rest.find(',');
      last = comma == std::string_view::npos;
      const std::string_view element = text::Trim(rest.substr(0, comma));
      rest.remove_prefix(last ? rest.size() : comma + 1);
      if (element.empty()) continue;
      const std::optional<std::int64_t> value = Decimal(element);
      // fields outlives the loop over header fields, so repeats must agree across them as well as
      // within one: "5, 5" gives 5, "5, 6" is invalid.
      if (!value || (fields.state == ContentLengthFields::State::kValid && fields.value != *value))
        return kInvalid;
      fields = {ContentLengthFields::State::kValid, *value};
      has_value = true;
    }
    // A field that is empty or just "," makes the whole head invalid, even after an earlier field
    // gave a number.
    if (!has_value) return kInvalid;
  }
  return fields;
}

std::int64_t ReportedContentLength(const AnswerHead& head) {
  const ContentLengthFields fields = ReadContentLength(head);
  // 0 can mean a missing, an invalid or a true zero length.
  return fields.state == ContentLengthFields::State::kValid ? fields.value : 0;
}

bool CarriesBody(const AnswerHead& head, bool head_request) {
  // A status of 0, from an unreadable status line, falls below 200 and so counts as bodiless.
  return !head_request && head.status >= 200 && head.status != 204 && head.status != 304;
}

bool HasValidFraming(const AnswerHead& head, bool head_request) {
  return !CarriesBody(head, head_request) ||
         ReadContentLength(head).state != ContentLengthFields::State::kInvalid;
}

std::optional<std::int64_t> FramedBodyLength(const AnswerHead& head, bool head_request) {
  if (!CarriesBody(head, head_request)) return std::nullopt;
  // Transfer-Encoding overrides Content-Length, so no length is given even when a valid one is
  // present.
  for (const auto& field : head.headers)
    if (Named(field, "Transfer-Encoding")) return std::nullopt;
  const ContentLengthFields fields = ReadContentLength(head);
  if (fields.state != ContentLengthFields::State::kValid) return std::nullopt;
  return fields.value;
}

}  // namespace update
