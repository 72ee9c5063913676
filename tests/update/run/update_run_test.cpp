// The update run against doubles of the window and of each engine step: order of the steps, the
// version gate, the package address, the range, the status test and the failure report.
#include "update/run/update_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/fake_response.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zip_writer.h"
#include "update/allocation_seam.h"
#include "update/build_config.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/install/installation.h"

namespace update {
namespace {

using testing_support::ScopedCurrentDir;
using testing_support::TempDir;

using testing_support::FakeResponse;

// Records every call of the run, in order, as one line each.
class RecordingView : public UpdateView {
 public:
  void ShowNotice() override { log.push_back("notice"); }
  void SetProgressMin(std::int32_t min) override { log.push_back("min " + std::to_string(min)); }
  void SetProgressMax(std::int32_t max) override {
    if (max < 0) throw EInvalidOperation("TProgressBar property out of range");
    log.push_back("max " + std::to_string(max));
  }
  void ShowMessage(const std::string& text) override { log.push_back("message " + text); }
  void Terminate() override { log.push_back("terminate"); }
  std::vector<std::string> log;
};

class UpdateRunTest : public ::testing::Test {
 protected:
  UpdateRunTest() : cwd_(dir_.path()) {
    steps_.os_version = [] { return platform::OsVersion{}; };
    steps_.recover = [this] {
      // Before the stale archive goes: the one a test left is still there.
      view_.log.push_back(std::filesystem::exists(kPackageFileName) ? "recover, archive still there"
                                                                    : "recover");
      if (recover_failure_) throw EFOpenError(*recover_failure_);
    };
    steps_.read_base_url = [this] {
      view_.log.push_back("settings");
      return base_;
    };
    steps_.head = [this](const std::string& url) -> HTTPResponsePtr {
      view_.log.push_back("head " + url);
      if (head_failure_) throw ENetHTTPClientException(*head_failure_);
      return std::make_shared<FakeResponse>(probe_status_, probe_length_);
    };
    steps_.get = [this](const std::string& url, TMemoryStream& stream) -> HTTPResponsePtr {
      view_.log.push_back("get " + url);
      stream.Write("PK", 2);
      return std::make_shared<FakeResponse>(status_, 2);
    };
    steps_.check_package = [this](const TMemoryStream& package) {
      view_.log.push_back("signature " + std::to_string(package.Size()));
      return std::optional<std::uint64_t>(7);
    };
    steps_.install = [this](const TMemoryStream& package, const std::optional<std::uint64_t>& release,
                            const std::function<void()>& terminate) {
      view_.log.push_back("install " + std::to_string(package.Size()) + " release " +
                          std::to_string(release.value_or(0)));
      if (install_failure_) throw EFCreateError(*install_failure_);
      terminate();
      view_.log.push_back("install done");
    };
  }

  void Run() { AutoUpdate(view_, steps_); }
  std::string Url() const { return "http://127.0.0.1:1/p/kelvor.zip"; }

  TempDir dir_;
  ScopedCurrentDir cwd_;
  RecordingView view_;
  UpdateSteps steps_;
  std::string base_ = "http://127.0.0.1:1/p/";
  int probe_status_ = 200;
  std::int64_t probe_length_ = 1000;
  int status_ = 200;
  std::optional<std::string> head_failure_;
  std::optional<std::string> install_failure_;
  std::optional<std::string> recover_failure_;
};

TEST_F(UpdateRunTest, SuccessRunsEveryStepInOrderAndAsksToQuitFromTheHandOver) {
  Run();
  const std::vector<std::string> expected = {
      "recover",      "settings",    "head " + Url(),       "min 0",     "max 1000",
      "get " + Url(), "signature 2", "install 2 release 7", "terminate", "install done"};
  EXPECT_EQ(view_.log, expected);
}

TEST_F(UpdateRunTest, OnlyWindowsXpShowsTheNoticeAndTouchesNothing) {
  struct Case {
    platform::OsVersion os;
    bool notice;
  };
  const Case cases[] = {{{2, 5, 1}, true},  {{2, 5, 0}, false}, {{2, 5, 2}, false},
                        {{2, 6, 1}, false}, {{1, 5, 1}, false}, {{0, 0, 0}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.os.platform_id) + "/" + std::to_string(c.os.major) + "." +
                 std::to_string(c.os.minor));
    std::ofstream(kPackageFileName) << "stale";
    view_.log.clear();
    steps_.os_version = [&c] { return c.os; };
    Run();
    if (c.notice) {
      EXPECT_EQ(view_.log, std::vector<std::string>{"notice"});
      EXPECT_TRUE(std::filesystem::exists(kPackageFileName));
    } else {
      ASSERT_FALSE(view_.log.empty());
      EXPECT_EQ(view_.log.front(), "recover, archive still there");
      EXPECT_FALSE(std::filesystem::exists(kPackageFileName));
    }
  }
}

TEST(PackageUrlTest, JoinsTheBaseAndThePackageNameAsTheyStand) {
  const std::pair<std::string, std::string> cases[] = {
      {"1", std::string(build::kDefaultBaseUrl) + "kelvor.zip"},
      {"https://h/a/", "https://h/a/kelvor.zip"},
      {"https://h/a", "https://h/akelvor.zip"},
      {"", "kelvor.zip"},
      {" 1", " 1kelvor.zip"},
  };
  for (const auto& [base, url] : cases) {
    SCOPED_TRACE(base);
    EXPECT_EQ(PackageUrl(base), url);
  }
  const std::string built_in = build::kDefaultBaseUrl;
  EXPECT_EQ(built_in.rfind("https://", 0), 0u);
  EXPECT_EQ(built_in.back(), '/');
}

TEST(LowInt32Test, KeepsTheLowThirtyTwoBitsAsASignedNumber) {
  const std::pair<std::int64_t, std::int32_t> cases[] = {
      {0, 0},
      {1000, 1000},
      {2147483647, 2147483647},
      {2147483648LL, -2147483647 - 1},
      {3000000000LL, -1294967296},
      {4294967296LL + 5, 5},
      {-1, -1},
  };
  for (const auto& [value, low] : cases) {
    SCOPED_TRACE(value);
    EXPECT_EQ(LowInt32(value), low);
  }
}

// A probe that stopped at a redirect (the update server handing the download to a CDN) reports
// the redirect's own few bytes: only a 200's length sets the range; otherwise it is left as for
// an unknown length, so the download's own length sets it.
TEST_F(UpdateRunTest, OnlyAProbeAnswering200SetsTheRange) {
  const struct {
    int status;
    std::int64_t length;
    const char* max;
  } cases[] = {{200, 1000, "max 1000"}, {302, 5, "max 0"}, {307, 5, "max 0"}, {404, 1000, "max 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    view_.log.clear();
    probe_status_ = c.status;
    probe_length_ = c.length;
    Run();
    ASSERT_GE(view_.log.size(), 6u);
    EXPECT_EQ(view_.log[4], c.max);
    EXPECT_EQ(view_.log[5], "get " + Url());
  }
}

TEST_F(UpdateRunTest, ARangeFailureIsShownAndNothingIsDownloaded) {
  probe_length_ = 3000000000LL;
  Run();
  const std::vector<std::string> expected = {"recover", "settings", "head " + Url(), "min 0",
                                             "message TProgressBar property out of range"};
  EXPECT_EQ(view_.log, expected);
}

TEST_F(UpdateRunTest, AStatusOtherThan200EndsSilentlyAfterRemovingTheStaleArchive) {
  for (int status : {404, 500, 206, 304, 201}) {
    SCOPED_TRACE(status);
    std::ofstream(kPackageFileName) << "stale";
    view_.log.clear();
    status_ = status;
    Run();
    EXPECT_EQ(view_.log.back(), "get " + Url());
    EXPECT_FALSE(std::filesystem::exists(kPackageFileName));
  }
}

// A link at the archive's name is removed itself, like a stale archive, never what it leads to.
TEST_F(UpdateRunTest, ALinkAtTheArchivesNameIsRemovedNotFollowed) {
  std::ofstream("elsewhere.zip") << "not ours";
  std::error_code no_links;
  std::filesystem::create_symlink("elsewhere.zip", kPackageFileName, no_links);
  if (no_links) GTEST_SKIP() << "no symbolic links here: " << no_links.message();
  Run();
  EXPECT_FALSE(std::filesystem::is_symlink(kPackageFileName));
  std::ifstream kept("elsewhere.zip");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "not ours");
}

// The folder's lock comes first: another update holding it ends the run before anything else.
// Each end of a run, as the run returns it and reports it to a script: reported before any box
// shows (a box waits for a user who may not be there), the address never with its credentials.
enum class End { kNotice, kHandedOver, kStatus404, kTransportFailure, kAnotherUpdate, kAbandoned };

struct ReportRow {
  const char* name;
  End end;
  RunOutcome outcome;
  std::vector<std::string> log_end;  // the log's last lines: the report, then the box if any
};

std::ostream& operator<<(std::ostream& out, const ReportRow& row) { return out << row.name; }

class RunReportTest : public UpdateRunTest, public testing::WithParamInterface<ReportRow> {};

TEST_P(RunReportTest, IsReportedBeforeTheBoxAndReturned) {
  const ReportRow& row = GetParam();
  base_ = "http://user:secret@127.0.0.1:1/p/";
  steps_.report = [this](const RunReport& report) { view_.log.push_back("report " + OutcomeLine(report)); };
  switch (row.end) {
    case End::kNotice:
      steps_.os_version = [] { return platform::OsVersion{2, 5, 1}; };
      break;
    case End::kHandedOver:
      break;
    case End::kStatus404:
      status_ = 404;
      break;
    case End::kTransportFailure:
      steps_.head = [](const std::string&) -> HTTPResponsePtr {
        throw ENetHTTPRequestException(kUnknownError, "curl error 7: refused");
      };
      break;
    case End::kAnotherUpdate:
      steps_.lock = [] { throw EUpdateRunning(kAnotherUpdateRunning, "/w/.kelvor-update.lock"); };
      break;
    case End::kAbandoned:
      steps_.get = [](const std::string&, TMemoryStream&) -> HTTPResponsePtr {
        throw EAbort("Operation aborted");
      };
      break;
  }
  const RunReport report = AutoUpdate(view_, steps_);
  EXPECT_EQ(report.outcome, row.outcome);
  ASSERT_GE(view_.log.size(), row.log_end.size());
  EXPECT_EQ(std::vector<std::string>(view_.log.end() - static_cast<std::ptrdiff_t>(row.log_end.size()),
                                     view_.log.end()),
            row.log_end);
  EXPECT_EQ(std::count_if(view_.log.begin(), view_.log.end(),
                          [](const std::string& line) { return line.starts_with("report "); }),
            row.end == End::kAbandoned ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, RunReportTest,
    testing::Values(
        ReportRow{"Notice",
                  End::kNotice,
                  RunOutcome::kNoticeShown,
                  {"report updater: notice shown, this system is not updated", "notice"}},
        ReportRow{"HandedOver",
                  End::kHandedOver,
                  RunOutcome::kHandedOver,
                  {"install done", "report updater: product started: http://127.0.0.1:1/p/kelvor.zip 200"}},
        ReportRow{"Status404",
                  End::kStatus404,
                  RunOutcome::kStatusNot200,
                  {"get http://user:secret@127.0.0.1:1/p/kelvor.zip",
                   "report updater: nothing installed, status not 200: http://127.0.0.1:1/p/kelvor.zip 404"}},
        ReportRow{
            "TransportFailure",
            End::kTransportFailure,
            RunOutcome::kFailureShown,
            {"report updater: failure shown: \"Execution of request terminated with unknown error\"; cause: "
             "curl error 7: refused",
             "message Execution of request terminated with unknown error"}},
        ReportRow{"AnotherUpdate",
                  End::kAnotherUpdate,
                  RunOutcome::kAnotherUpdate,
                  {"report updater: another update is running: \"Another update is running in this folder\"; "
                   "cause: /w/.kelvor-update.lock",
                   "message Another update is running in this folder"}},
        ReportRow{"Abandoned", End::kAbandoned, RunOutcome::kNotRun, {"max 1000"}}),
    [](const testing::TestParamInfo<ReportRow>& row) { return std::string(row.param.name); });

TEST_F(UpdateRunTest, AnotherUpdateHoldingTheFolderEndsTheRunBeforeRecovery) {
  std::ofstream(kPackageFileName) << "the other update's package";
  steps_.lock = [] { throw EFOpenError(kAnotherUpdateRunning); };
  Run();
  EXPECT_EQ(view_.log, std::vector<std::string>{"message " + std::string(kAnotherUpdateRunning)});
  EXPECT_TRUE(std::filesystem::exists(kPackageFileName));
}

TEST_F(UpdateRunTest, EachFailureIsShownAloneAndUnchangedAndEndsTheRun) {
  head_failure_ = "Invalid URL";
  Run();
  EXPECT_EQ(view_.log,
            (std::vector<std::string>{"recover", "settings", "head " + Url(), "message Invalid URL"}));

  head_failure_.reset();
  install_failure_ = "Cannot create file \"kelvor.zip\". Is a directory";
  view_.log.clear();
  Run();
  EXPECT_EQ(view_.log.back(), "message " + *install_failure_);
  EXPECT_EQ(std::count(view_.log.begin(), view_.log.end(), "terminate"), 0);
}

// The program is ending (a termination request abandoned the download): no box, nothing saved.
TEST_F(UpdateRunTest, ASilentAbortEndsTheRunWithoutAMessage) {
  steps_.get = [this](const std::string& url, TMemoryStream&) -> HTTPResponsePtr {
    view_.log.push_back("get " + url);
    throw EAbort("Operation aborted");
  };
  Run();
  EXPECT_EQ(view_.log.back(), "get " + Url());
  EXPECT_FALSE(std::filesystem::exists(kPackageFileName));
}

// "kelvor.zip" after a "#" would be a fragment, never sent: another resource would come back.
TEST_F(UpdateRunTest, ABaseAddressWithAFragmentIsRefusedBeforeAnythingIsSent) {
  base_ = "http://127.0.0.1:1/p/#/";
  Run();
  EXPECT_EQ(view_.log, (std::vector<std::string>{"recover", "settings", "message Invalid URL"}));
}

TEST_F(UpdateRunTest, ARecoveryFailureIsShownBeforeAnythingElseHappens) {
  std::ofstream(kPackageFileName) << "stale";
  recover_failure_ = "The interrupted update cannot be completed: \"x\" is damaged";
  Run();
  EXPECT_EQ(view_.log,
            (std::vector<std::string>{"recover, archive still there", "message " + *recover_failure_}));
  EXPECT_TRUE(std::filesystem::exists(kPackageFileName));
}

TEST_F(UpdateRunTest, AFailureThatIsNotAnExceptionOfOursPassesToTheCaller) {
  steps_.get = [](const std::string&, TMemoryStream&) -> HTTPResponsePtr { throw std::logic_error("bug"); };
  EXPECT_THROW(Run(), std::logic_error);
}

TEST_F(UpdateRunTest, ADirectoryNamedLikeThePackageIsLeftAlone) {
  std::filesystem::create_directory(kPackageFileName);
  status_ = 404;
  Run();
  EXPECT_TRUE(std::filesystem::is_directory(kPackageFileName));
}

// ---- Memory refused inside the run -------------------------------------------------------------

// Where the system refuses memory: every room above kLargestRoom is refused for the whole run.
constexpr std::size_t kLargestRoom = 128 << 10;

struct Shortage {
  const char* name;
  // What the download does with the buffer.
  std::function<void(TMemoryStream&)> download;
  bool real_install;
};

std::ostream& operator<<(std::ostream& out, const Shortage& c) { return out << c.name; }

class ShortageRun : public UpdateRunTest, public ::testing::WithParamInterface<Shortage> {};

// Whoever meets it, the program's own words; nothing is handed over and an unpacking that had begun
// leaves the product as it was.
TEST_P(ShortageRun, IsShownAsOutOfMemory) {
  const Shortage& c = GetParam();
  steps_.get = [&c](const std::string&, TMemoryStream& stream) -> HTTPResponsePtr {
    c.download(stream);
    return std::make_shared<FakeResponse>(200, stream.Size());
  };
  if (c.real_install) steps_.install = InstallPackage;
  {
    const ScopedAllocationLimit limit(kLargestRoom);
    Run();
  }
  ASSERT_FALSE(view_.log.empty());
  EXPECT_EQ(view_.log.back(), "message " + std::string(kOutOfMemory));
  EXPECT_EQ(std::count(view_.log.begin(), view_.log.end(), "terminate"), 0);
  // As after any failure of the hand-over, the saved archive stays; nothing else was left.
  for (const auto& left : std::filesystem::directory_iterator("."))
    if (left.path().filename() != kPackageFileName) ADD_FAILURE() << left.path();
}

INSTANTIATE_TEST_SUITE_P(
    Table, ShortageRun,
    ::testing::Values(
        // The buffer cannot grow past what it holds.
        Shortage{"DownloadBuffer",
                 [](TMemoryStream& stream) {
                   const std::string block(16 << 10, 'b');
                   for (int i = 0; i < 16; ++i) stream.Write(block.data(), block.size());
                 },
                 false},
        // A transport's read block: std::bad_alloc, not one of the program's failures.
        Shortage{"ReadBlock", [](TMemoryStream&) { static_cast<void>(NewBlock<char>(512 << 10)); }, false},
        // The decoder's room for a large entry, on a worker thread in the middle of the unpacking.
        Shortage{"DecoderBlock",
                 [](TMemoryStream& stream) {
                   testing_support::ZipWriter w;
                   w.Add("small.txt", "new");
                   w.Add("big.txt", std::string(1 << 20, 'a'), {.deflate = true});
                   const std::string package = w.Finish();
                   stream.Write(package.data(), package.size());
                 },
                 true}),
    [](const ::testing::TestParamInfo<Shortage>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace update
