// Windows implementation of platform.h: paths as UTF-16, the system's own settings reader,
// WinExec for the product and MoveFileExW for replacing files.
#include <windows.h>
// windows.h maps ReplaceFile to the system's ReplaceFileW; ours is meant here.
#undef ReplaceFile

#include <string_view>
#include <system_error>
#include <vector>

#include "update/platform/platform.h"
#include "update/platform/utf16_text.h"

namespace update::platform {
namespace {

// The value GetPrivateProfileStringW hands back is cut to fit this buffer.
constexpr DWORD kProfileBufferSize = 2048;
// Windows reads and writes at most a DWORD per call.
constexpr std::size_t kMaxTransfer = 1u << 30;

HANDLE Handle(const File& file) { return reinterpret_cast<HANDLE>(file.get()); }

File Adopt(HANDLE handle) {
  return File(handle == INVALID_HANDLE_VALUE ? File::kNone : reinterpret_cast<File::Native>(handle));
}

std::string TrimmedMessage(std::wstring_view text) {
  while (!text.empty() && std::wstring_view(L" \t\r\n.").find(text.back()) != std::wstring_view::npos) {
    text.remove_suffix(1);
  }
  return ToUtf8(text);
}

}  // namespace

bool File::Close() {
  if (handle_ == kNone) return true;
  const bool ok = ::CloseHandle(reinterpret_cast<HANDLE>(handle_)) != 0;
  handle_ = kNone;
  return ok;
}

int LastError() { return static_cast<int>(::GetLastError()); }

// Opening a directory as a file is refused as access denied.
int IsADirectoryError() { return ERROR_ACCESS_DENIED; }

bool IsAlreadyExistsError(int error_number) {
  return error_number == ERROR_FILE_EXISTS || error_number == ERROR_ALREADY_EXISTS;
}

File OpenForWriting(const std::filesystem::path& file, CreateMode mode) {
  // Others may read while the file is written, never write or delete it.
  const DWORD disposition = mode == CreateMode::kNew ? CREATE_NEW : CREATE_ALWAYS;
  return Adopt(::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, disposition,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
}

File OpenForReading(const std::filesystem::path& file) {
  return Adopt(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
}

std::optional<std::size_t> WriteSome(const File& file, const void* data, std::size_t count) {
  DWORD written = 0;
  if (!::WriteFile(Handle(file), data, static_cast<DWORD>(std::min(count, kMaxTransfer)), &written,
                   nullptr)) {
    return std::nullopt;
  }
  return written;
}

std::optional<std::size_t> ReadSomeAt(const File& file, std::uint64_t offset, void* data, std::size_t count) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!::ReadFile(Handle(file), data, static_cast<DWORD>(std::min(count, kMaxTransfer)), &got, &at)) {
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::nullopt;
  }
  return got;
}

std::optional<FileStatus> StatusOf(const File& file) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(Handle(file), &info)) return std::nullopt;
  return FileStatus{.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
                    .is_directory = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0};
}

bool IsDirectory(const std::filesystem::path& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

unsigned DefaultFileMode() { return 0666; }

void SetFileMode(const File&, unsigned) {}

std::optional<std::string> SystemProfileString(const std::filesystem::path& file, const std::string& section,
                                               const std::string& key, const std::string& default_value) {
  std::vector<wchar_t> buffer(kProfileBufferSize, L'\0');
  const DWORD length = ::GetPrivateProfileStringW(ToUtf16(section).c_str(), ToUtf16(key).c_str(),
                                                  ToUtf16(default_value).c_str(), buffer.data(),
                                                  kProfileBufferSize, file.c_str());
  return ToUtf8(std::wstring_view(buffer.data(), length));
}

OsVersion CurrentOsVersion() {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!::GetVersionExW(&info)) return {};
  return {.platform_id = static_cast<int>(info.dwPlatformId),
          .major = static_cast<int>(info.dwMajorVersion),
          .minor = static_cast<int>(info.dwMinorVersion)};
}

std::filesystem::path ExecutablePath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) {
      throw std::filesystem::filesystem_error("GetModuleFileNameW",
                                              std::error_code(LastError(), std::system_category()));
    }
    if (length < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string SystemErrorText(int error_number) {
  wchar_t buffer[1024] = {};
  const DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        static_cast<DWORD>(error_number), 0, buffer,
                                        static_cast<DWORD>(std::size(buffer)), nullptr);
  return TrimmedMessage(std::wstring_view(buffer, length));
}

bool StartProduct(const std::string& file_name) {
  // WinExec searches the updater's directory, the current directory, the system directories
  // and PATH, in that order; values above 31 mean the program started.
  return ::WinExec(file_name.c_str(), SW_SHOWNORMAL) > 31;
}

void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    throw std::filesystem::filesystem_error("MoveFileExW", from, to,
                                            std::error_code(LastError(), std::system_category()));
  }
}

void SetFileTimes(const std::filesystem::path& file, const std::tm& local_time) {
  SYSTEMTIME local{};
  local.wYear = static_cast<WORD>(local_time.tm_year + 1900);
  local.wMonth = static_cast<WORD>(local_time.tm_mon + 1);
  local.wDay = static_cast<WORD>(local_time.tm_mday);
  local.wHour = static_cast<WORD>(local_time.tm_hour);
  local.wMinute = static_cast<WORD>(local_time.tm_min);
  local.wSecond = static_cast<WORD>(local_time.tm_sec);
  SYSTEMTIME universal{};
  FILETIME when{};
  if (!::TzSpecificLocalTimeToSystemTime(nullptr, &local, &universal) ||
      !::SystemTimeToFileTime(&universal, &when)) {
    return;
  }
  const File target = Adopt(::CreateFileW(file.c_str(), FILE_WRITE_ATTRIBUTES,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!target.valid()) return;
  // Creation and last write both get the entry's date; the last-access time stays as it is.
  ::SetFileTime(Handle(target), &when, nullptr, &when);
}

// Windows commits large pages only to processes holding the lock-pages privilege, which an
// ordinary user's updater does not have: nothing to advise.
void AdviseLargeBuffer(void*, std::size_t) noexcept {}

}  // namespace update::platform
