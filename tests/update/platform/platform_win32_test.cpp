// The Windows platform layer: system texts, UTF-16 paths, replacing files (also one held open by
// another handle), file times and the settings reader with its buffer.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "update/exceptions.h"
#include "update/platform/file_io.h"
#include "update/platform/platform.h"
#include "update/platform/utf16_text.h"

namespace update::platform {
namespace {

using testing_support::TempDir;
using testing_support::WriteFileText;

std::string ReadAll(const std::filesystem::path& file) {
  const ReadOnlyFile in(file);
  std::string text(static_cast<std::size_t>(in.Size()), '\0');
  in.ReadAt(0, text.data(), text.size());
  return text;
}

TEST(PlatformWin32, SystemTextsComeWithoutTheirFullStop) {
  // The texts themselves differ between Windows and wine ("Access is denied", "Access denied").
  for (const int error : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    SCOPED_TRACE(error);
    const std::string text = SystemErrorText(error);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), '.');
    EXPECT_NE(text.back(), ' ');
  }
}

TEST(PlatformWin32, ExecutablePathIsThisProgram) {
  const auto path = TryExecutablePath();
  ASSERT_TRUE(path);
  EXPECT_TRUE(path->is_absolute());
  EXPECT_EQ(path->filename().string(), "platform_win32_test.exe");
}

TEST(PlatformWin32, PathsAreUtf8OutsideAndUtf16At) {
  const TempDir dir;
  const auto file = dir.path() / std::filesystem::path(ToUtf16("\xC3\xBC-\xE4\xB8\xAD.txt"));
  WriteFileText(file, "x");
  EXPECT_EQ(file.filename().string(), "\xC3\xBC-\xE4\xB8\xAD.txt");
  EXPECT_NE(::GetFileAttributesW(file.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ToUtf8(ToUtf16("\xC3\xBC-\xE4\xB8\xAD")), "\xC3\xBC-\xE4\xB8\xAD");
}

TEST(PlatformWin32, RenameMovesOverAnExistingFileAndBackupKeepsTheOldOne) {
  const TempDir dir;
  WriteFileText(dir.path() / "new", "new");
  WriteFileText(dir.path() / "old", "old");
  Backup(dir.path() / "old", dir.path() / "backup");
  Rename(dir.path() / "new", dir.path() / "old", dir.path() / "old");
  EXPECT_EQ(ReadAll(dir.path() / "old"), "new");
  EXPECT_EQ(ReadAll(dir.path() / "backup"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "new"));
}

TEST(PlatformWin32, AFileHeldOpenCannotBeBackedUpNorReplacedAndBothStay) {
  const TempDir dir;
  WriteFileText(dir.path() / "new", "new");
  WriteFileText(dir.path() / "held", "held");
  const File held(reinterpret_cast<File::Native>(
      ::CreateFileW((dir.path() / "held").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)));
  ASSERT_TRUE(held.valid());
  // The texts differ: sharing violation for the backup, access denied (under wine) for the rename.
  const std::string failure = "Cannot create file \"" + FullPath(dir.path() / "held") + "\". ";
  for (const auto& call : {std::function<void()>([&] { Backup(dir.path() / "held", dir.path() / "backup"); }),
                           std::function<void()>([&] {
                             Rename(dir.path() / "new", dir.path() / "held", dir.path() / "held");
                           })}) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const EFCreateError& e) {
      EXPECT_TRUE(e.Message().starts_with(failure)) << e.Message();
    }
  }
  EXPECT_EQ(ReadAll(dir.path() / "new"), "new");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "backup"));
}

TEST(PlatformWin32, AFileOthersHoldSharingDeletionIsMovedAsideForItsBackup) {
  const TempDir dir;
  WriteFileText(dir.path() / "new", "new");
  WriteFileText(dir.path() / "shared", "old");
  const File reader(reinterpret_cast<File::Native>(::CreateFileW(
      (dir.path() / "shared").c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, 0, nullptr)));
  ASSERT_TRUE(reader.valid());
  Backup(dir.path() / "shared", dir.path() / "backup");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shared"));
  Rename(dir.path() / "new", dir.path() / "shared", dir.path() / "shared");
  EXPECT_EQ(ReadAll(dir.path() / "shared"), "new");
  EXPECT_EQ(ReadAll(dir.path() / "backup"), "old");
}

TEST(PlatformWin32, SetFileTimesSetsCreationAndLastWrite) {
  const TempDir dir;
  const auto file = dir.path() / "dated";
  WriteFileText(file, "x");
  std::tm when{};
  when.tm_year = 2019 - 1900;
  when.tm_mon = 6;
  when.tm_mday = 14;
  when.tm_hour = 10;
  when.tm_min = 30;
  when.tm_sec = 4;
  {
    File opened = CreateForWriting(file);
    Write(opened, "x", 1);
    EXPECT_TRUE(TrySetFileTimes(opened, file, when));
  }
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(::GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data));
  for (const FILETIME& stamp : {data.ftCreationTime, data.ftLastWriteTime}) {
    SYSTEMTIME universal{}, local{};
    ASSERT_TRUE(::FileTimeToSystemTime(&stamp, &universal));
    ASSERT_TRUE(::SystemTimeToTzSpecificLocalTime(nullptr, &universal, &local));
    EXPECT_EQ(local.wYear, 2019);
    EXPECT_EQ(local.wMonth, 7);
    EXPECT_EQ(local.wDay, 14);
    EXPECT_EQ(local.wHour, 10);
    EXPECT_EQ(local.wMinute, 30);
    EXPECT_EQ(local.wSecond, 4);
  }
}

TEST(PlatformWin32, SystemSettingsReaderCutsLongValuesToItsBuffer) {
  const TempDir dir;
  const auto file = dir.path() / "sys.ini";
  struct Case {
    std::string text;
    std::string expected;
  } cases[] = {
      {"[system]\r\nbaseDownLoadUrl=http://h/\r\n", "http://h/"},
      {"[other]\r\nbaseDownLoadUrl=http://h/\r\n", "1"},
      {"[system]\r\nbaseDownLoadUrl=" + std::string(3000, 'a') + "\r\n", std::string(2047, 'a')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    WriteFileText(file, c.text);
    EXPECT_EQ(SystemProfileString(file, "system", "baseDownLoadUrl", "1"), c.expected);
  }
}

TEST(PlatformWin32, VersionIsTheNtFamily) {
  const OsVersion version = CurrentOsVersion();
  EXPECT_EQ(version.platform_id, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(version.major, 5);
}

}  // namespace
}  // namespace update::platform
