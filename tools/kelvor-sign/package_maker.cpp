// See package_maker.h. libzip writes the archive, in memory, so that it is checked and signed
// before anything reaches the disk.
#include "tools/kelvor-sign/package_maker.h"

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "tools/kelvor-sign/package_contents.h"
#include "tools/kelvor-sign/package_file.h"
#include "update/exceptions.h"
#include "update/install/installation.h"
#include "update/install/zip_entry_path.h"
#include "update/run/settings.h"
#include "update/zip/zip_entry_name.h"

namespace kelvor_sign {
namespace {

namespace fs = std::filesystem;
using update::Exception;

// Builds a package in memory from a product folder. MakePackage walks the folder, sets aside what
// LeftOutReason names, sorts the rest and hands it to AddEntry, then closes the archive and copies
// its bytes out with ReadAll. libzip objects are held by owning pointers with the deleters below,
// and ownership passes between them and the library at a few marked points that must keep their
// order. Nothing is written to disk; a failure throws and drops the archive.
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
// Discards rather than closes, so an archive abandoned by an exception is dropped without being
// written.
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceFree>;
using ArchivePtr = std::unique_ptr<zip_t, ArchiveDiscard>;

Exception ZipFailure(const std::string& what, zip_error_t* error) {
  return Exception("Cannot make the package: " + what + ": " + zip_error_strerror(error));
}

Exception ZipFailure(const std::string& what, zip_t* archive) {
  return ZipFailure(what, zip_get_error(archive));
}

// Why no package carries the file; empty when one may.
std::string LeftOutReason(const fs::path& relative, bool is_output) {
  if (is_output) return "the package being made";
  // Tests every level of the path, so a reserved name is left out at any depth. The two tests
  // below look at the root alone: a file named like the settings in a subfolder is packed.
  if (std::any_of(relative.begin(), relative.end(),
                  [](const fs::path& level) { return update::zip::IsCommitName(level.string()); })) {
    return "the updater's own file, not the product's";
  }
  if (IsRootName(relative, update::kSettingsFileName)) {
    return "each installation's own settings, which a package would replace everywhere";
  }
  if (IsRootName(relative, update::kPackageFileName)) {
    return "named like the downloaded package, which the updater deletes after installing";
  }
  return "";
}

// The entry's name as the updater reads it: names are written as UTF-8.
std::string EntryName(const fs::path& relative) {
  const std::string name = relative.generic_string();
  try {
    // The decoded result is not needed; the call is made because it throws on a name that is not
    // UTF-8.
    update::zip::DecodeEntryName(name, update::zip::kUtf8NameFlag);
  } catch (const Exception&) {
    throw Exception(QuotedPath(relative) + " has a name that is not UTF-8, which a package's names are");
  }
  return name;
}

void SetUnixMode(zip_t* archive, zip_int64_t index, unsigned mode, const std::string& name) {
  // The Unix mode belongs in the upper 16 bits of the attributes: a regular file with 0644 is
  // 0100644 octal, or 0x81A4, and is stored as 0x81A40000.
  if (zip_file_set_external_attributes(archive, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                       static_cast<zip_uint32_t>(mode) << 16) != 0) {
    throw ZipFailure(name, archive);
  }
}

void AddEntry(zip_t* archive, const fs::path& file, const std::string& name) {
  struct stat status {};
  // lstat reports a link as a link, so it reaches the refusal below instead of being packed as its
  // target.
  if (::lstat(file.c_str(), &status) != 0) throw Exception("Cannot read " + QuotedPath(file));
  if (S_ISDIR(status.st_mode)) {
    const zip_int64_t index = zip_dir_add(archive, name.c_str(), ZIP_FL_ENC_UTF_8);
    if (index < 0) throw ZipFailure(name, archive);
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky.
    SetUnixMode(archive, index, S_IFDIR | (status.st_mode & 0777), name);
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    throw Exception(QuotedPath(file) + " is " + (S_ISLNK(status.st_mode) ? "a symbolic link" : "no file") +
                    "; a package holds files and folders only, which the updater writes as they are");
  }
  // Start 0 and length -1 mean the whole file. libzip reads the contents when the archive is
  // closed, so the file must still be there then and a read error shows up at zip_close.
  zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
  if (!source) throw ZipFailure(file.string(), archive);
  const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  // zip_file_add takes over the source only when it succeeds; after a failure it is still ours to
  // free.
  if (index < 0) {
    zip_source_free(source);
    throw ZipFailure(name, archive);
  }
  SetUnixMode(archive, index, S_IFREG | (status.st_mode & 0777), name);
}

std::vector<std::uint8_t> ReadAll(zip_source_t* source) {
  zip_stat_t stat;
  if (zip_source_open(source) != 0 || zip_source_stat(source, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)) {
    throw ZipFailure("reading it back", zip_source_error(source));
  }
  std::vector<std::uint8_t> bytes(stat.size);
  const zip_int64_t read = zip_source_read(source, bytes.data(), bytes.size());
  zip_source_close(source);
  // A single read is expected to return everything from the memory buffer, so a shorter count is
  // an error and not a reason to read on.
  if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size) {
    throw ZipFailure("reading it back", zip_source_error(source));
  }
  return bytes;
}

}  // namespace

MadePackage MakePackage(const fs::path& product_dir, const fs::path& package_file) {
  std::error_code error;
  if (!fs::is_directory(product_dir, error)) throw Exception(QuotedPath(product_dir) + " is not a folder");
  // weakly_canonical accepts a file that does not exist yet. Resolving both sides lets the walk
  // recognize an earlier package inside the product folder however its path was written.
  const fs::path output = fs::weakly_canonical(package_file, error);

  MadePackage made;
  std::vector<fs::path> files;
  for (auto it = fs::recursive_directory_iterator(product_dir, error); !error && it != fs::end(it);
       it.increment(error)) {
    const fs::path relative = it->path().lexically_relative(product_dir);
    std::string reason = LeftOutReason(relative, fs::weakly_canonical(it->path(), error) == output);
    if (!reason.empty()) {
      made.left_out.push_back({relative.generic_string(), std::move(reason)});
      // Keeps the walk out of a folder that is left out, so it is listed once and its contents are
      // neither packed nor listed.
      it.disable_recursion_pending();
      continue;
    }
    // Folders are collected as well as files, which keeps empty ones in the package.
    files.push_back(it->path());
  }
  if (error) throw Exception("Cannot read " + QuotedPath(product_dir) + ": " + error.message());
  // The same folder makes the same archive, whatever order the file system lists it in.
  std::sort(files.begin(), files.end());
  std::sort(made.left_out.begin(), made.left_out.end(),
            [](const LeftOut& a, const LeftOut& b) { return a.name < b.name; });
  // Checked after the exclusions, so a folder holding just files that are left out is refused too.
  if (files.empty()) throw Exception(QuotedPath(product_dir) + " holds nothing to pack");

  zip_error_t zip_error;
  zip_error_init(&zip_error);
  const SourcePtr buffer(zip_source_buffer_create(nullptr, 0, 0, &zip_error));
  if (!buffer) throw ZipFailure("memory", &zip_error);
  ArchivePtr archive(zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &zip_error));
  if (!archive) throw ZipFailure("memory", &zip_error);
  // The archive took over the buffer's one reference when it opened, so this adds a second: the
  // archive's close or discard drops one and the buffer pointer the other.
  zip_source_keep(buffer.get());  // the archive's close would free it; its bytes are read after
  for (const fs::path& file : files) {
    const std::string name = EntryName(file.lexically_relative(product_dir));
    // A link to a folder gets no slash because its own status is used; AddEntry then refuses it.
    AddEntry(archive.get(), file, fs::is_directory(fs::symlink_status(file)) ? name + "/" : name);
  }
  // A failed close leaves the archive allocated, so its pointer still owns it and discards it. A
  // successful one has freed it, hence the release that follows.
  if (zip_close(archive.get()) != 0) throw ZipFailure("writing it", archive.get());
  archive.release();  // closed: nothing left to discard
  made.bytes = ReadAll(buffer.get());
  return made;
}

}  // namespace kelvor_sign
