// Reads an answer's status line and header lines, the same way for both transports: curl hands
// them on one line at a time, WinHTTP as one block of text.
#pragma once

#include <string_view>

#include "update/http/http_transport.h"

namespace update {

class AnswerHeadReader {
 public:
  // Takes one line, with or without its line end. A status line starts a new head; the blank line
  // ends it and returns true, with the head then in Head(). Other lines add or continue a field.
  bool TakeLine(std::string_view line);
  const AnswerHead& Head() const { return head_; }

 private:
  AnswerHead head_;
};

// A head given as text whose lines end with CR LF, status line first, as WinHTTP hands it on.
AnswerHead ReadAnswerHead(std::string_view raw);

}  // namespace update
