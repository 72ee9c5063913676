// Starts the loopback test server (http_test_server.py) for one test and stops it afterwards.
// A Windows test under wine cannot start it: there a wrapper script runs one server for the whole
// program and passes its announcement in UPDATER_TEST_HTTP_SERVER (test_http_server_win32.cpp).
#pragma once

#include <map>
#include <string>

#include "tests/support/temp_dir.h"

namespace testing_support {

class TestHttpServer {
 public:
  // Listeners: "http", "https", "expired", "self_signed", "wrong_host", "client_cert", "old_tls",
  // "silent".
  TestHttpServer();
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int Port(const std::string& listener) const { return ports_.at(listener); }
  // scheme://host:port + path_and_query, the scheme following the listener.
  std::string Url(const std::string& listener, const std::string& path_and_query,
                  const std::string& host = "127.0.0.1") const;
  // The test CA that signed every certificate but the self-signed one.
  const std::string& CaFile() const { return ca_file_; }

 private:
  // Takes the ports and the CA file from the server's one-line announcement; false when it names none.
  bool ReadAnnouncement(const std::string& line);

  TempDir work_;
  int pid_ = -1;
  std::map<std::string, int> ports_;
  std::string ca_file_;
};

}  // namespace testing_support
