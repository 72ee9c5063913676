// Every text a failure carries to the user, each written once: the run shows them unchanged in
// its message box, the default error display with a full stop added. Grouped by where they arise.
#pragma once

#include <string>

namespace update {

// Memory, streams and files.
inline constexpr char kOutOfMemory[] = "Out of memory";
inline constexpr char kStreamReadError[] = "Stream read error";
inline constexpr char kStreamWriteError[] = "Stream write error";
// "Cannot create file "<path>". <reason>", the reason as the system words it.
std::string CannotCreateFileMessage(const std::string& path, const std::string& reason);
// "Cannot open file "<path>". <reason>".
std::string CannotOpenFileMessage(const std::string& path, const std::string& reason);
// "The interrupted update cannot be completed: "<path>" is damaged", the path of the commit's
// journal left by a crash.
std::string DamagedJournalMessage(const std::string& path);
// Another updater holds the install directory's lock.
inline constexpr char kAnotherUpdateRunning[] = "Another update is running in this folder";
// "Cannot lock file "<path>". <reason>": the lock file cannot be taken for another reason.
std::string CannotLockFileMessage(const std::string& path, const std::string& reason);
// The reason when something other than a plain file stands at the lock file's name.
inline constexpr char kNotAPlainFile[] = "Not a plain file";
// "Cannot put back file "<path>". The program is not in its old state until the updater runs
// again": a move that failed could not be undone for path (held by another program past every
// wait); the journal stays, and the next start completes the commit or its undo.
std::string CannotPutBackMessage(const std::string& path);
// "<message>. The interrupted update's files are kept in "<folder>"": a journal that could not be
// completed was set aside with every temporary file of the install tree.
std::string SetAsideMessage(const std::string& message, const std::string& folder);

// Addresses and the HTTP client.
inline constexpr char kInvalidUrl[] = "Invalid URL";
inline constexpr char kClientBusy[] = "HTTP client is busy with another request";
// A redirect from an https address to a plain http one, which a build without a publisher key
// refuses: nothing would vouch for the package that came back in clear text.
inline constexpr char kInsecureRedirect[] =
    "Redirection from a secure (https) address to an insecure (http) one refused";
// "Maximum number of redirections (<limit>) exceeded".
std::string TooManyRedirectsMessage(int limit);

// The transports (curl and WinHTTP alike).
inline constexpr char kUnknownError[] = "Execution of request terminated with unknown error";
inline constexpr char kCertificateInvalid[] = "Server Certificate Invalid or not present";
inline constexpr char kClientCertificate[] = "Unspecified certificate from client";
inline constexpr char kNoSessionHandle[] = "Error obtaining session handle";
inline constexpr char kErrorReadingData[] = "Error reading data";
inline constexpr char kErrorOpeningRequest[] = "Error opening request";
inline constexpr char kErrorAddingHeader[] = "Error adding header";
inline constexpr char kErrorQueryingHeaders[] = "Error querying headers";
// "<what>: (<code>) <text>": one of the transport texts above with the library's error number
// and its own text for it.
std::string CodedMessage(const char* what, long code, const std::string& text);
// "Error connecting to server: <host>".
std::string ErrorConnectingMessage(const std::string& host);
// Causes behind the transports' texts, never shown in a box: what support reads on standard error.
// "<library> error <code>: <text>", the library's own words for its error ("curl error 7: Failed
// to connect to 127.0.0.1 port 9 ...", "WinHTTP error 12029: ..."); the code alone where the library
// has no words for it.
std::string TransportCause(const char* library, long code, const std::string& text);
inline constexpr char kCauseNoAnswer[] = "the connection ended before an answer came";
inline constexpr char kCauseBadFraming[] = "the answer's body length is framed ambiguously or invalidly";
inline constexpr char kCauseConnectTimeout[] = "no answer to the request within the connection time limit";
// "the proxy refused the tunnel with status <status>".
std::string ProxyRefusedCause(long status);

// The package's ZIP archive.
inline constexpr char kErrorReadingZip[] = "Error reading zip file";
inline constexpr char kInvalidCentralSignature[] = "Invalid Zip Central Header signature";
inline constexpr char kInvalidLocalSignature[] = "Invalid Zip Local Header signature";
inline constexpr char kItemNotFound[] = "Item not found";
inline constexpr char kNoMapping[] =
    "No mapping for the Unicode character exists in the target multi-byte code page";
inline constexpr char kInflateNoMemory[] = "insufficient memory";
inline constexpr char kInflateDataError[] = "data error";
// "The package entry "<name>" is damaged (CRC-32 mismatch)".
std::string CrcMismatchMessage(const std::string& entry_name);

// Where an entry may be written.
inline constexpr char kInvalidCharacters[] = "Invalid characters in path";
inline constexpr char kPathFormatNotSupported[] = "The path format is not supported";
inline constexpr char kPathTooLong[] = "The specified path is too long";

// The package's signature and the library that checks it.
inline constexpr char kUnsignedPackageMessage[] = "The update package is not signed by its publisher";
// A package whose signed release number is below the installed product's record, or that carries
// none once a record exists: an old release handed back in place of the current one.
inline constexpr char kOlderPackageMessage[] = "The update package is older than the installed product";
// "The installed product's release cannot be read: "<path>" is damaged", the path of the release
// record, when it holds anything but a record this program wrote.
std::string DamagedReleaseRecordMessage(const std::string& path);
inline constexpr char kNoEd25519[] = "libgcrypt has no Ed25519";
inline constexpr char kNoSha512[] = "libgcrypt has no SHA-512";
inline constexpr char kPointAtInfinity[] = "Ed25519: point at infinity";
inline constexpr char kNumberOutOfRange[] = "Ed25519: number out of range";
// "libgcrypt <found> is older than <needed>, which this program needs".
std::string GcryptTooOldMessage(const std::string& found, const std::string& needed);

// The window and the application object.
inline constexpr char kProgressRangeMessage[] = "TProgressBar property out of range";
inline constexpr char kNoTimerMessage[] = "Not enough timers available";
inline constexpr char kOutOfSystemResources[] = "Out of system resources";
inline constexpr char kUnknownException[] = "Unknown exception";

}  // namespace update
