// A misbehaving package server, met by the real update run: each case ends with its message, no
// crash, no hang, and the installed product untouched. A body that arrived as complete enough to
// be saved leaves kelvor.zip behind, as every failed unpacking does; the next run removes it.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fault_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_http_server.h"

namespace {

using testing_support::FaultRunOptions;
using testing_support::RunUpdateInChild;

constexpr char kUnknownError[] = "Execution of request terminated with unknown error";
const std::set<std::string> kUntouched = {};
const std::set<std::string> kPackageLeft = {"kelvor.zip"};

struct ServerFault {
  const char* label;
  std::string route;  // path and query; the run's "kelvor.zip" lands in a last query parameter
  std::string message;
  std::set<std::string> changed;
};

std::ostream& operator<<(std::ostream& out, const ServerFault& fault) { return out << fault.label; }

// get_only=1: the size probe gets a plain answer, so the fault meets the download.
const ServerFault kFaults[] = {
    {"closed mid-body with Content-Length", "/short?get_only=1&",
     "Error reading data: (18) Transferred a partial file", kUntouched},
    // Without a length the cut cannot be seen on the wire; the archive check catches it.
    {"closed mid-body without Content-Length", "/short?get_only=1&cl=none&", "Error reading zip file",
     kPackageLeft},
    {"stalls before the answer head", "/stall?", kUnknownError, kUntouched},
    {"stalls mid-body", "/stall?get_only=1&head=1&", "Error reading data: (28) Timeout was reached",
     kUntouched},
    {"not HTTP at all", "/raw?head=garbage%0D%0A%0D%0A&", kUnknownError, kUntouched},
    {"status that is no number", "/raw?head=HTTP/1.1%20abc%20OK%0D%0A%0D%0A&", kUnknownError, kUntouched},
    {"four-digit status", "/raw?head=HTTP/1.1%202000%20OK%0D%0AContent-Length:%201%0D%0A%0D%0Ax&",
     kUnknownError, kUntouched},
    {"header line without a colon",
     "/raw?get_only=1&head=HTTP/1.1%20200%20OK%0D%0ABroken%0D%0AContent-Length:%201%0D%0A%0D%0Ax&",
     kUnknownError, kUntouched},
    {"empty reply", "/raw?", kUnknownError, kUntouched},
    {"one header line of 200 kB", "/bighead?line=200000&", kUnknownError, kUntouched},
    {"header block of 1.3 MB", "/bighead?count=20000&", kUnknownError, kUntouched},
    // The probe stops at a 302; the download follows it until the limit.
    {"redirect loop", "/loop?", "Maximum number of redirections (5) exceeded", kUntouched},
    {"web page with status 200", "/r?body=%3Chtml%3E%3Cbody%3EMaintenance%3C/body%3E%3C/html%3E&",
     "Error reading zip file", kPackageLeft},
};

class DownloadFaults : public testing::TestWithParam<ServerFault> {
 protected:
  static void SetUpTestSuite() { server_ = std::make_unique<testing_support::TestHttpServer>(); }
  static void TearDownTestSuite() { server_.reset(); }

  static std::unique_ptr<testing_support::TestHttpServer> server_;
  testing_support::TempDir dir_;
};

std::unique_ptr<testing_support::TestHttpServer> DownloadFaults::server_;

TEST_P(DownloadFaults, EndWithTheirMessageAndLeaveTheProductAsItWas) {
  FaultRunOptions options;
  options.base_url = server_->Url("http", GetParam().route + "name=");
  options.ca_file = server_->CaFile();
  options.stall_timeout = std::chrono::seconds(1);
  options.timeout = std::chrono::seconds(60);
  const auto result = RunUpdateInChild(dir_.path(), options);
  ASSERT_EQ(result.failure, "");
  EXPECT_EQ(result.view, std::vector<std::string>{"message " + GetParam().message});
  EXPECT_EQ(result.changed, GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(Server, DownloadFaults, testing::ValuesIn(kFaults));

}  // namespace
