// A response with a fixed status and length, for tests that stand in for the HTTP client.
#pragma once

#include <cstdint>

#include "update/http/http_client.h"

namespace testing_support {

class FakeResponse : public update::IHTTPResponse {
 public:
  FakeResponse(int status, std::int64_t length) : status_(status), length_(length) {}
  int StatusCode() const override { return status_; }
  std::int64_t ContentLength() const override { return length_; }

 private:
  int status_;
  std::int64_t length_;
};

}  // namespace testing_support
