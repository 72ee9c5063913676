// Flush benchmark: what it costs to get a package's staged files onto the disk before the commit,
// three ways, on the same files. Each round writes F files of K KiB beside a saved package of
// P MiB that nobody flushes (as the installation leaves them: each file's write-out started when
// it was complete, the package's not), then waits for them:
//   - the engine's Flush: each file and the directory flushed itself, several at once;
//   - one after the other: the engine's FlushOne for each in turn;
//   - syncfs: the whole file system in one call, the package's pages included.
// Timed from the end of the writing to the flush's return; rounds rotate the three.
//
//   flush_bench DIR [--files F] [--kib K] [--package-mib P] [--rounds R]
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/statistics.h"
#include "update/platform/platform.h"

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path directory;
  int files = 3000;
  long kib = 100;
  long package_mib = 150;
  int rounds = 5;
};

Options ReadOptions(int argc, char** argv) {
  if (argc < 2) throw std::invalid_argument("no directory");
  Options options;
  options.directory = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    const long value = std::atol(argv[i + 1]);
    if (option == "--files") options.files = static_cast<int>(value);
    else if (option == "--kib") options.kib = value;
    else if (option == "--package-mib") options.package_mib = value;
    else if (option == "--rounds") options.rounds = static_cast<int>(value);
    else throw std::invalid_argument("unknown option " + option);
  }
  return options;
}

void WriteFile(const fs::path& file, const std::vector<char>& block, long kib, bool start_write_out) {
  const int fd = ::open(file.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + file.string());
  for (long left = kib << 10; left > 0;) {
    const auto count = static_cast<std::size_t>(std::min<long>(left, static_cast<long>(block.size())));
    if (::write(fd, block.data(), count) != static_cast<ssize_t>(count)) throw std::runtime_error("write");
    left -= static_cast<long>(count);
  }
  if (start_write_out) ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  ::close(fd);
}

// Writes the round's files, then times flush over them; removes everything after.
double Round(const Options& options, const std::function<void(const std::vector<fs::path>&)>& flush) {
  ::sync();
  const fs::path dir = options.directory / "round";
  fs::create_directories(dir);
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 13);
  WriteFile(dir / "kelvor.zip", block, options.package_mib << 10, false);
  std::vector<fs::path> paths;
  for (int i = 0; i < options.files; ++i) {
    paths.push_back(dir / ("staged" + std::to_string(i)));
    WriteFile(paths.back(), block, options.kib, true);
  }
  paths.push_back(dir);
  const auto start = std::chrono::steady_clock::now();
  flush(paths);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  fs::remove_all(dir);
  return seconds;
}

int Main(const Options& options) {
  struct Way {
    bench::Series series;
    std::function<void(const std::vector<fs::path>&)> flush;
  };
  std::vector<Way> ways = {
      {{"engine Flush, several at once (s)", {}}, [](const auto& paths) { update::platform::Flush(paths); }},
      {{"FlushOne one after the other (s)", {}},
       [](const auto& paths) {
         for (const auto& path : paths) update::platform::FlushOne(path);
       }},
      {{"syncfs, package included (s)", {}},
       [](const auto& paths) {
         const int fd = ::open(paths.back().c_str(), O_RDONLY | O_CLOEXEC);
         ::syncfs(fd);
         ::close(fd);
       }},
  };
  for (int round = 0; round < options.rounds; ++round) {
    for (std::size_t turn = 0; turn < ways.size(); ++turn) {
      Way& way = ways[(turn + static_cast<std::size_t>(round)) % ways.size()];
      way.series.values.push_back(Round(options, way.flush));
    }
  }
  std::printf("Flushing %d files of %ld KiB beside an unflushed package of %ld MiB, %d rounds, rotating\n",
              options.files, options.kib, options.package_mib, options.rounds);
  for (const auto& way : ways) std::printf("%s\n", bench::Row(way.series, "s", 3).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(ReadOptions(argc, argv));
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "flush_bench: %s\nusage: flush_bench DIR [--files F] [--kib K] [--package-mib P] "
                         "[--rounds R]\n", failure.what());
    return 2;
  }
}
