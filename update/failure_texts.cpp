// The failure texts that take values; see failure_texts.h.
#include "update/failure_texts.h"

namespace update {

// Builds the failure texts that hold a path, host, number or library wording by joining fixed
// phrases to the values passed in. The functions keep no state and don't call each other, so they
// can run in any order. Values go in exactly as given, and the caller owns the returned string.
std::string CannotCreateFileMessage(const std::string& path, const std::string& reason) {
  return "Cannot create file \"" + path + "\". " + reason;
}

std::string CannotOpenFileMessage(const std::string& path, const std::string& reason) {
  return "Cannot open file \"" + path + "\". " + reason;
}

std::string DamagedJournalMessage(const std::string& path) {
  return "The interrupted update cannot be completed: \"" + path + "\" is damaged";
}

std::string CannotLockFileMessage(const std::string& path, const std::string& reason) {
  return "Cannot lock file \"" + path + "\". " + reason;
}

std::string CannotPutBackMessage(const std::string& path) {
  return "Cannot put back file \"" + path +
         "\". The program is not in its old state until the updater runs again";
}

// Adds the full stop after message itself, so message has to come without one. The result ends
// without one too, which leaves room for the stop the default error display appends.
std::string SetAsideMessage(const std::string& message, const std::string& folder) {
  return message + ". The interrupted update's files are kept in \"" + folder + "\"";
}

std::string DamagedReleaseRecordMessage(const std::string& path) {
  return "The installed product's release cannot be read: \"" + path + "\" is damaged";
}

std::string TooManyRedirectsMessage(int limit) {
  return "Maximum number of redirections (" + std::to_string(limit) + ") exceeded";
}

// Turning what into a std::string first makes each + join text; two character pointers could not
// be added.
std::string CodedMessage(const char* what, long code, const std::string& text) {
  return std::string(what) + ": (" + std::to_string(code) + ") " + text;
}

std::string ErrorConnectingMessage(const std::string& host) { return "Error connecting to server: " + host; }

// An empty text drops the colon as well: "curl", 7 and "" give "curl error 7".
std::string TransportCause(const char* library, long code, const std::string& text) {
  const std::string coded = std::string(library) + " error " + std::to_string(code);
  return text.empty() ? coded : coded + ": " + text;
}

std::string ProxyRefusedCause(long status) {
  return "the proxy refused the tunnel with status " + std::to_string(status);
}

std::string CrcMismatchMessage(const std::string& entry_name) {
  return "The package entry \"" + entry_name + "\" is damaged (CRC-32 mismatch)";
}

std::string GcryptTooOldMessage(const std::string& found, const std::string& needed) {
  return "libgcrypt " + found + " is older than " + needed + ", which this program needs";
}

}  // namespace update
