// The full-stop rule; see full_stop.h.
#include "display/full_stop.h"

namespace display {

// Only the last byte counts: in UTF-8 a character beyond ASCII ends in a byte above 0x7F.
std::string WithFullStop(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > 0x2E) return message + ".";
  return message;
}

}  // namespace display
