// See test_http_server.h. What both builds share: the server prints one JSON line with its ports;
// the few fields needed are read with a regular expression rather than a JSON library.
#include <regex>

#include "tests/support/test_http_server.h"

namespace testing_support {

bool TestHttpServer::ReadAnnouncement(const std::string& line) {
  static const std::regex port_field("\"([a-z_]+)\": ([0-9]+)");
  for (std::sregex_iterator it(line.begin(), line.end(), port_field), end; it != end; ++it)
    ports_[(*it)[1]] = std::stoi((*it)[2]);
  std::smatch ca;
  if (std::regex_search(line, ca, std::regex("\"ca\": \"([^\"]+)\""))) ca_file_ = ca[1];
  return !ports_.empty() && !ca_file_.empty();
}

std::string TestHttpServer::Url(const std::string& listener, const std::string& path_and_query,
                                const std::string& host) const {
  const std::string scheme = listener == "http" ? "http" : "https";
  return scheme + "://" + host + ":" + std::to_string(Port(listener)) + path_and_query;
}

}  // namespace testing_support
