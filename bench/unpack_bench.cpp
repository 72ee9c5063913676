// Unpacking benchmark: one package through the updater's installation (save, temporary files, CRC
// checks, flushes, journal, renames), the same with every flush left out (what durability costs;
// once timed to its return, once until its files are on the disk all the same),
// through the extraction alone (package already on disk), through Info-ZIP unzip and bsdtar, each
// into an empty directory; against zlib raw inflate of every entry into memory on one thread (the
// limit), the same through libdeflate (what the faster inflater gains), and the disk floor: as many
// bytes as the package and its files written to one file and flushed. Each round starts with a
// different one; every output directory is removed between runs.
//
//   unpack_bench PACKAGE WORK_DIR [--rounds R] [--only TEXT]
//
// R rounds (default 5); --only runs just the rows whose name contains TEXT (for a profile).
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/child_process.h"
#include "bench/statistics.h"
#include "update/exceptions.h"
#include "update/install/installation.h"
#include "update/install/zip_extraction.h"
#include "update/memory_stream.h"
#include "update/platform/fault_seam.h"
#include "update/zip/zip_records.h"

namespace fs = std::filesystem;

namespace {

constexpr char kInstallRow[] = "updater InstallPackage (s)";

std::vector<unsigned char> ReadWholeFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<unsigned char> bytes(fs::file_size(file));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return bytes;
}

struct EntryData {
  std::uint16_t method;
  std::uint64_t data_offset;
  std::uint32_t size;
};

// Where each entry's data starts, read with the updater's own record readers (not timed).
std::vector<EntryData> ListEntries(const std::vector<unsigned char>& bytes) {
  const update::zip::PackageBytes package(bytes);
  std::vector<EntryData> entries;
  for (const auto& central :
       update::zip::ReadCentralDirectory(package, update::zip::FindEndRecord(package))) {
    const auto local = update::zip::ReadLocalHeader(package, central.local_header_offset);
    entries.push_back({central.method, local.data_offset, central.uncompressed_size});
  }
  return entries;
}

// Every entry inflated (or copied) from the package in memory into memory: the work no unpacker
// can avoid.
void InflateAll(const std::vector<unsigned char>& package, const std::vector<EntryData>& entries,
                std::vector<unsigned char>& output) {
  for (const auto& entry : entries) {
    const unsigned char* data = package.data() + entry.data_offset;
    if (entry.method == 0) {
      std::memcpy(output.data(), data, entry.size);
      continue;
    }
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2 failed");
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = static_cast<uInt>(package.size() - entry.data_offset);
    z.next_out = output.data();
    z.avail_out = entry.size;
    const int result = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    if (result != Z_STREAM_END || z.total_out != entry.size) throw std::runtime_error("bad deflate data");
  }
}

// The same through libdeflate, each deflated entry whole in one call.
void InflateAllWithLibdeflate(const std::vector<unsigned char>& package,
                              const std::vector<EntryData>& entries, std::vector<unsigned char>& output) {
  const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> decompressor(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!decompressor) throw std::runtime_error("libdeflate_alloc_decompressor failed");
  for (const auto& entry : entries) {
    const unsigned char* data = package.data() + entry.data_offset;
    if (entry.method == 0) {
      std::memcpy(output.data(), data, entry.size);
      continue;
    }
    std::size_t produced = 0;
    if (libdeflate_deflate_decompress(decompressor.get(), data, package.size() - entry.data_offset,
                                      output.data(), entry.size, &produced) != LIBDEFLATE_SUCCESS ||
        produced != entry.size) {
      throw std::runtime_error("bad deflate data");
    }
  }
}

// Writes `total` bytes (the package over and over) to one file and waits until they are on the
// disk: the least any installation that flushes the package and its files waits for.
void WriteAndFlush(const std::vector<unsigned char>& package, std::uint64_t total) {
  const int file = ::open("floor.bin", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (file < 0) throw std::runtime_error("cannot create floor.bin");
  for (std::uint64_t left = total; left > 0;) {
    const auto step = static_cast<std::size_t>(std::min<std::uint64_t>(left, package.size()));
    if (::write(file, package.data(), step) != static_cast<ssize_t>(step)) {
      ::close(file);
      throw std::runtime_error("cannot write floor.bin");
    }
    left -= step;
  }
  const bool flushed = ::fdatasync(file) == 0;
  ::close(file);
  if (!flushed) throw std::runtime_error("fdatasync failed");
}

double Seconds(const std::function<void()>& work) {
  const std::int64_t start = bench::MonotonicNs();
  work();
  return static_cast<double>(bench::MonotonicNs() - start) / 1e9;
}

// Runs work with an empty directory as the current directory and removes the directory after.
double InEmptyDirectory(const fs::path& directory, const std::function<void()>& work) {
  fs::remove_all(directory);
  fs::create_directories(directory);
  const fs::path back = fs::current_path();
  fs::current_path(directory);
  const double seconds = Seconds(work);
  fs::current_path(back);
  fs::remove_all(directory);
  return seconds;
}

// Where the installation's time goes, told by the file-system calls it makes: the package's
// write-back hint ends the save, the first flush ends the decoding into staged files, the first
// rename (the journal's) ends the wait for the disk, and the return ends the commit.
struct Phases {
  bench::Series save{"  saving the package (s)", {}};
  bench::Series decode{"  decoding into staged files (s)", {}};
  bench::Series flush{"  waiting for the disk, journal (s)", {}};
  bench::Series commit{"  renames, package deleted (s)", {}};
};

void InstallInPhases(const update::TMemoryStream& stream, Phases& phases) {
  using update::platform::SystemCall;
  const std::int64_t start = bench::MonotonicNs();
  std::int64_t saved = 0, decoded = 0, flushed = 0;
  {
    const update::platform::ScopedFaultPlan watch({.calls = update::platform::kEveryCall,
                                                   .nth = 0,
                                                   .action = update::platform::FaultAction::kProceed,
                                                   .observe = [&](SystemCall call, const fs::path&) {
                                                     const std::int64_t now = bench::MonotonicNs();
                                                     if (call == SystemCall::kWriteBack && saved == 0)
                                                       saved = now;
                                                     if (call == SystemCall::kFlush && decoded == 0)
                                                       decoded = now;
                                                     if (call == SystemCall::kRename && flushed == 0)
                                                       flushed = now;
                                                   }});
    update::InstallPackage(stream, std::nullopt, nullptr);
  }
  const std::int64_t end = bench::MonotonicNs();
  const auto seconds = [](std::int64_t from, std::int64_t to) {
    return static_cast<double>(to - from) / 1e9;
  };
  phases.save.values.push_back(seconds(start, saved));
  phases.decode.values.push_back(seconds(saved, decoded));
  phases.flush.values.push_back(seconds(decoded, flushed));
  phases.commit.values.push_back(seconds(flushed, end));
}

// The installation with every flush and write-back hint left out; then, if asked, the wait until
// its files are on the disk all the same (the system writes them within half a minute anyway).
void InstallWithoutFlushing(const update::TMemoryStream& stream, bool until_on_disk) {
  using update::platform::SystemCall;
  {
    const update::platform::ScopedFaultPlan no_flushes(
        {.calls = update::platform::CallBit(SystemCall::kFlush) |
                  update::platform::CallBit(SystemCall::kWriteBack),
         .nth = 0,
         .action = update::platform::FaultAction::kSkip,
         .observe = nullptr});
    update::InstallPackage(stream, std::nullopt, nullptr);
  }
  if (!until_on_disk) return;
  const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0 || ::syncfs(directory) != 0) throw std::runtime_error("syncfs failed");
  ::close(directory);
}

void RunTool(const std::vector<std::string>& argv) {
  const auto result = bench::RunChild(argv, ".");
  if (result.exit_code != 0) throw std::runtime_error(argv[0] + " failed");
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  std::string only;
  bool usage = argc < 3;
  for (int i = 3; i + 1 < argc && !usage; i += 2) {
    const std::string option = argv[i];
    if (option == "--rounds") {
      rounds = std::atoi(argv[i + 1]);
    } else if (option == "--only") {
      only = argv[i + 1];
    } else {
      usage = true;
    }
  }
  if (usage || argc % 2 == 0 || rounds < 1) {
    std::fprintf(stderr, "usage: unpack_bench PACKAGE WORK_DIR [--rounds R] [--only TEXT]\n");
    return 2;
  }
  const fs::path package = fs::absolute(argv[1]);
  const fs::path work = fs::absolute(argv[2]);
  const fs::path out = work / "out";

  const std::vector<unsigned char> bytes = ReadWholeFile(package);
  const std::vector<EntryData> entries = ListEntries(bytes);
  std::uint64_t total = 0;
  std::uint32_t largest = 0;
  for (const auto& entry : entries) {
    total += entry.size;
    largest = std::max(largest, entry.size);
  }
  update::TMemoryStream stream;
  stream.Write(bytes.data(), bytes.size());
  std::vector<unsigned char> output(largest);
  Phases phases;

  struct Contender {
    bench::Series series;
    std::function<double()> run;
  };
  std::vector<Contender> contenders = {
      {{kInstallRow, {}}, [&] { return InEmptyDirectory(out, [&] { InstallInPhases(stream, phases); }); }},
      {{"updater InstallPackage, no flushing (s)", {}},
       [&] { return InEmptyDirectory(out, [&] { InstallWithoutFlushing(stream, false); }); }},
      {{"  ... and until its files are on the disk (s)", {}},
       [&] { return InEmptyDirectory(out, [&] { InstallWithoutFlushing(stream, true); }); }},
      {{"updater extraction, package on disk (s)", {}},
       [&] { return InEmptyDirectory(out, [&] { update::zip::ExtractZipFile(package, "."); }); }},
      {{"unzip -o -q (s)", {}},
       [&] { return InEmptyDirectory(out, [&] {
               RunTool({"unzip", "-o", "-q", package.string()});
             }); }},
      {{"bsdtar -xf (s)", {}},
       [&] { return InEmptyDirectory(out, [&] {
               RunTool({"bsdtar", "-xf", package.string()});
             }); }},
      {{"zlib raw inflate in memory (s)", {}},
       [&] { return Seconds([&] { InflateAll(bytes, entries, output); }); }},
      {{"libdeflate inflate in memory (s)", {}},
       [&] { return Seconds([&] { InflateAllWithLibdeflate(bytes, entries, output); }); }},
      {{"disk floor: package + files flushed (s)", {}},
       [&] { return InEmptyDirectory(out, [&] { WriteAndFlush(bytes, bytes.size() + total); }); }},
  };
  if (!only.empty()) {
    std::erase_if(contenders,
                  [&](const Contender& c) { return c.series.name.find(only) == std::string::npos; });
  }

  try {
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t turn = 0; turn < contenders.size(); ++turn) {
        Contender& contender = contenders[(turn + static_cast<std::size_t>(round)) % contenders.size()];
        contender.series.values.push_back(contender.run());
      }
    }
  } catch (const update::Exception& failure) {
    std::fprintf(stderr, "unpacking failed: %s\n", failure.Message().c_str());
    return 1;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "unpacking failed: %s\n", failure.what());
    return 1;
  }

  std::printf("Unpacking %s: %.1f MB, %zu entries, %.1f MB unpacked, %d rounds, rotating order\n",
              package.filename().c_str(), static_cast<double>(bytes.size()) / 1e6, entries.size(),
              static_cast<double>(total) / 1e6, rounds);
  for (const auto& contender : contenders) {
    std::printf("%s\n", bench::Row(contender.series, "s", 3).c_str());
    if (contender.series.name == kInstallRow) {
      for (const auto* phase : {&phases.save, &phases.decode, &phases.flush, &phases.commit}) {
        std::printf("%s\n", bench::Row(*phase, "s", 3).c_str());
      }
    }
  }
  if (!only.empty()) return 0;
  const double install = contenders[0].series.Median(), unflushed = contenders[1].series.Median();
  const double unflushed_on_disk = contenders[2].series.Median(), extract = contenders[3].series.Median();
  const double unzip = contenders[4].series.Median(), bsdtar = contenders[5].series.Median();
  const double limit = contenders[6].series.Median(), libdeflate = contenders[7].series.Median();
  const double floor = contenders[8].series.Median();
  std::printf("  InstallPackage / without flushing: %.3f (goal <= 1.1: %s)\n", install / unflushed,
              install <= 1.1 * unflushed ? "met" : "MISSED");
  std::printf("  InstallPackage / without flushing until on the disk: %.3f\n", install / unflushed_on_disk);
  std::printf("  InstallPackage / unzip: %.3f (goal <= 1.0: %s)\n", install / unzip,
              install <= unzip ? "met" : "MISSED");
  std::printf("  InstallPackage / bsdtar: %.3f\n", install / bsdtar);
  std::printf("  InstallPackage / inflate limit: %.3f (goal <= 1.0: %s)\n", install / limit,
              install <= limit ? "met" : "MISSED");
  std::printf("  extraction alone / unzip: %.3f, / inflate limit: %.3f\n", extract / unzip, extract / limit);
  std::printf("  libdeflate / zlib, in memory: %.3f\n", libdeflate / limit);
  std::printf("  InstallPackage / disk floor: %.3f\n", install / floor);
  return 0;
}
