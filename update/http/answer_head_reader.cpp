// See answer_head_reader.h. Hand-written so both builds read a head the same way: the client needs
// every field in order (each Set-Cookie among them) from two transports that hand heads on
// differently, and WinHTTP's own queries go one field name at a time.
#include "update/http/answer_head_reader.h"

#include <algorithm>
#include <string>

#include "update/text/ascii.h"

namespace update {
namespace {

// RFC 9112 4: HTTP-version SP 3DIGIT [SP reason-phrase]; 0 when the line has no such code.
int StatusOf(std::string_view status_line) {
  const std::size_t space = status_line.find(' ');
  if (space == std::string_view::npos) return 0;
  const std::string_view rest = status_line.substr(space + 1);
  if (rest.size() < 3 || (rest.size() > 3 && rest[3] != ' ')) return 0;
  int status = 0;
  for (const char c : rest.substr(0, 3)) {
    if (!text::IsDigit(c)) return 0;
    status = status * 10 + (c - '0');
  }
  return status;
}

}  // namespace

bool AnswerHeadReader::TakeLine(std::string_view raw) {
  const std::size_t end = raw.find_last_not_of("\r\n");
  if (end == std::string_view::npos) return true;  // the blank line that ends the head
  // A bare CR or LF left inside a line becomes a space (RFC 9112 2.2), so it never reaches a value
  // the client sends back, such as a cookie, as a line break.
  std::string line(raw.substr(0, end + 1));
  std::replace(line.begin(), line.end(), '\r', ' ');
  std::replace(line.begin(), line.end(), '\n', ' ');
  const std::string_view content = text::Trim(line);
  if (content.starts_with("HTTP/")) {
    head_ = AnswerHead{};
    head_.status = StatusOf(content);
    return false;
  }
  auto& fields = head_.headers;
  if ((line.front() == ' ' || line.front() == '\t') && !fields.empty()) {
    // Obsolete line folding (RFC 9112 5.2): the line continues the previous field's value.
    if (!content.empty()) {
      fields.back().second += ' ';
      fields.back().second += content;
    }
    return false;
  }
  const std::size_t colon = content.find(':');
  if (colon == std::string_view::npos) return false;
  fields.emplace_back(std::string(text::Trim(content.substr(0, colon))),
                      std::string(text::Trim(content.substr(colon + 1))));
  return false;
}

AnswerHead ReadAnswerHead(std::string_view raw) {
  AnswerHeadReader reader;
  while (!raw.empty()) {
    const std::size_t end = std::min(raw.find("\r\n"), raw.size());
    if (reader.TakeLine(raw.substr(0, end))) break;
    raw.remove_prefix(std::min(end + 2, raw.size()));
  }
  return reader.Head();
}

}  // namespace update
