// See test_http_server.h. Under wine the server already runs (tests/win32/with_test_http_server.sh):
// this reads its announcement from the environment and leaves stopping it to the script.
#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_http_server.h"

namespace testing_support {

TestHttpServer::TestHttpServer() {
  const char* line = std::getenv("UPDATER_TEST_HTTP_SERVER");
  if (line == nullptr || !ReadAnnouncement(line))
    throw std::runtime_error("UPDATER_TEST_HTTP_SERVER names no running test server");
}

TestHttpServer::~TestHttpServer() = default;

}  // namespace testing_support
