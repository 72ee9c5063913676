// Writes seeds for the fuzz targets of the installation's records and of the package signature,
// each with the program's own writer: signed packages of both versions (the publisher's tool, with
// a fresh key), release records, commit journals of each format, and records of made directories.
// Usage: record_seed_writer DIR (one directory per target inside it).
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/no_disk_waits.h"
#include "fuzz/scratch_dir.h"
#include "tests/support/zip_writer.h"
#include "tools/kelvor-sign/package_signer.h"
#include "tools/kelvor-sign/signing_key.h"
#include "update/install/commit_journal.h"
#include "update/install/made_directories.h"
#include "update/install/release_record.h"
#include "update/install/temp_name.h"

namespace fs = std::filesystem;

namespace {

// This is 18446744073709551615, the top of the 64-bit range: a reader that adds one more anywhere
// overflows on it.
constexpr std::uint64_t kLargestRelease = std::numeric_limits<std::uint64_t>::max();

// Opening a stream does not create missing directories, so the parents are made first; a seed
// already there under that name is replaced.
void Save(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

// One key, generated anew on each run, signs every package here, so the signed seeds differ from
// run to run while the unsigned archive goes through no signing.
void WriteSignatureSeeds(const fs::path& out) {
  testing_support::ZipWriter writer;
  writer.Add("kelvor.exe", "MZ binary", {});
  writer.Add("data/notes.txt", "kelvor release notes\nline two\n", {.deflate = true});
  const std::string archive = writer.Finish();
  const std::vector<std::uint8_t> bytes(archive.begin(), archive.end());
  const auto key = kelvor_sign::SigningKey::Generate();
  Save(out / "unsigned", archive);
  // An absent release number gives the first version of the signature and a present one the
  // second, so 0 must stay distinct from std::nullopt: "v2-zero" is a numbered package.
  const auto sign = [&](const std::string& name, const std::optional<std::uint64_t>& release) {
    const auto signed_package = kelvor_sign::SignPackage(bytes, key, "kelvor.zip", release);
    Save(out / name, std::string(signed_package.begin(), signed_package.end()));
  };
  sign("v1", std::nullopt);
  sign("v2-zero", 0);
  sign("v2-42", 42);
  sign("v2-largest", kLargestRelease);
  testing_support::ZipWriter empty;
  const std::string empty_archive = empty.Finish();
  const auto empty_signed = kelvor_sign::SignPackage(
      {reinterpret_cast<const std::uint8_t*>(empty_archive.data()), empty_archive.size()}, key, "empty.zip",
      7);
  Save(out / "v2-empty-archive", std::string(empty_signed.begin(), empty_signed.end()));
}

void WriteReleaseRecordSeeds(const fs::path& out) {
  // Each literal is spelled as std::uint64_t because the braced list needs a single element type;
  // a plain 0 beside kLargestRelease would not compile.
  for (const std::uint64_t release : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{42}, kLargestRelease})
    Save(out / ("release-" + std::to_string(release)), update::ReleaseRecordText(release));
}

// An earlier format: the header "... <format>", the end line without the check of the text, and in
// the first format each line without its size and CRC-32.
std::string EarlierFormat(const std::string& text, char format) {
  std::string earlier;
  std::size_t line = 0;
  // Only text ended by a line feed is taken as a line, and each line is written back with one.
  // Anything after the last line feed would be dropped.
  for (std::size_t end; (end = text.find('\n', line)) != std::string::npos; line = end + 1) {
    std::string content = text.substr(line, end - line);
    if (line == 0) {
      // Only the last character of the header is replaced, which holds as long as the current
      // format number is a single digit.
      content.back() = format;
    } else if (content.starts_with("end\t")) {
      content = "end";
    } else if (format == '1') {
      // Each pass cuts from the last tab to the end, so a line ending in "\t9\t1c291ca3" loses the
      // CRC-32 first and then the size. A line with fewer than two tabs would make erase throw, as
      // rfind then returns npos.
      for (int field = 0; field < 2; ++field) content.erase(content.rfind('\t'));
    }
    earlier += content + "\n";
  }
  return earlier;
}

// The program's writer puts each journal under root, and the text read back from there is saved as
// it stands and rewritten into the two earlier formats.
void WriteJournalSeeds(const fs::path& out, const fs::path& root) {
  const auto staged = [&](const fs::path& directory) { return update::FreeTempName(root / directory); };
  const std::vector<update::JournalEntry> entries = {
      {root / "kelvor.exe", staged(""), staged(""), update::StagedContent{.size = 9, .crc32 = 0x1c291ca3}},
      {root / "data/levels/notes.txt",
       staged("data/levels"),
       {},
       update::StagedContent{.size = 0, .crc32 = 0}},
      {update::ReleaseRecordPath(root), staged(""), staged(""),
       update::StagedContent{.size = 27, .crc32 = 0xffffffff}},
  };
  // The step is the whole list, so count is 0, then 3, and 6 ends the loop: one journal without
  // entries and one with all of them. An empty list would make the step 0 and the loop endless.
  for (std::size_t count = 0; count <= entries.size(); count += entries.size()) {
    update::WriteJournal(root, {entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count)});
    const std::string text = fuzzing::ReadBytes(update::JournalPath(root));
    Save(out / ("entries-" + std::to_string(count)), text);
    Save(out / ("first-format-entries-" + std::to_string(count)), EarlierFormat(text, '1'));
    Save(out / ("second-format-entries-" + std::to_string(count)), EarlierFormat(text, '2'));
  }
}

// All three records are written to the same path, so each must be read and saved before the next
// call to the writer.
void WriteMadeDirectoriesSeeds(const fs::path& out, const fs::path& root) {
  const fs::path record = root / update::kMadeDirectoriesName;
  update::TryRecordMadeDirectories(root, {root / "a", root / "a/b", root / "keep"});
  Save(out / "tree", fuzzing::ReadBytes(record));
  update::TryRecordMadeDirectories(root, {});
  Save(out / "none", fuzzing::ReadBytes(record));
  // The escaped bytes are one character outside ASCII in UTF-8. Parents stand before their
  // children, as in the first list.
  update::TryRecordMadeDirectories(root, {root / "data", root / "data/levels", root / "\xE6\x96\x87"});
  Save(out / "utf8", fuzzing::ReadBytes(record));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: record_seed_writer DIR\n";
    return 2;
  }
  // This comes before the writers, since the plan affects only disk calls made after it is in
  // place.
  fuzzing::SkipDiskWaits();
  const fs::path out = argv[1];
  // The scratch directory itself serves as the install directory. It is removed when main returns,
  // so whatever must last is saved under out.
  const fs::path& root = fuzzing::ScratchDir();
  WriteSignatureSeeds(out / "package_signature");
  WriteReleaseRecordSeeds(out / "release_record");
  WriteJournalSeeds(out / "commit_journal", root);
  WriteMadeDirectoriesSeeds(out / "made_directories", root);
  return 0;
}
