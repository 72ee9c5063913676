// The updater's failures: every one is an Exception carrying the exact text the user sees (the
// texts live in failure_texts.h) and, where that text does not say it, its cause for support. The
// update run is the one place that catches them: it shows Message() unchanged and reports both on
// standard error.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace update {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message, std::string cause = {})
      : message_(std::move(message)), cause_(std::move(cause)) {}
  const std::string& Message() const noexcept { return message_; }
  // What lies behind a text that names no cause (the transport's own error text, the system
  // error, the file); never shown in the box. Empty when the text says it all.
  const std::string& Cause() const noexcept { return cause_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::string cause_;
};

#define UPDATE_EXCEPTION_KIND(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  }

// Silent abort: the default error display ignores it.
UPDATE_EXCEPTION_KIND(EAbort, Exception);
UPDATE_EXCEPTION_KIND(EInvalidOperation, Exception);
UPDATE_EXCEPTION_KIND(EOutOfResources, Exception);
UPDATE_EXCEPTION_KIND(EOutOfMemory, Exception);
UPDATE_EXCEPTION_KIND(EEncodingError, Exception);
UPDATE_EXCEPTION_KIND(EArgumentException, Exception);
UPDATE_EXCEPTION_KIND(ENotSupportedException, Exception);
UPDATE_EXCEPTION_KIND(EPathTooLongException, Exception);
// Streams and files.
UPDATE_EXCEPTION_KIND(EStreamError, Exception);
UPDATE_EXCEPTION_KIND(EReadError, EStreamError);
UPDATE_EXCEPTION_KIND(EWriteError, EStreamError);
UPDATE_EXCEPTION_KIND(EFileStreamError, EStreamError);
UPDATE_EXCEPTION_KIND(EFCreateError, EFileStreamError);
UPDATE_EXCEPTION_KIND(EFOpenError, EFileStreamError);
// A file that could not be examined or read (a level of its path missing or a link, a disk error):
// it tells nothing of the file, so recovery concludes nothing and leaves all for the next run.
UPDATE_EXCEPTION_KIND(EFExamineError, EFOpenError);
// Another updater holds the install directory's lock: an outcome of its own for the exit status.
UPDATE_EXCEPTION_KIND(EUpdateRunning, EFOpenError);
UPDATE_EXCEPTION_KIND(EZipException, Exception);
UPDATE_EXCEPTION_KIND(EZipCrcError, EZipException);
UPDATE_EXCEPTION_KIND(EZLibError, Exception);
// HTTP client.
UPDATE_EXCEPTION_KIND(ENetException, Exception);
UPDATE_EXCEPTION_KIND(ENetURIException, ENetException);
UPDATE_EXCEPTION_KIND(ENetHTTPException, ENetException);
UPDATE_EXCEPTION_KIND(ENetHTTPClientException, ENetHTTPException);
UPDATE_EXCEPTION_KIND(ENetHTTPRequestException, ENetHTTPException);
UPDATE_EXCEPTION_KIND(ENetHTTPResponseException, ENetHTTPException);
UPDATE_EXCEPTION_KIND(ENetHTTPCertificateException, ENetHTTPException);

#undef UPDATE_EXCEPTION_KIND

}  // namespace update
