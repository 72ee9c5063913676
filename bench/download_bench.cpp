// Download benchmark: fetches one address through the HTTP client into memory with a handler that
// does what the progress display does (a division and a text), then prints the throughput and
// the process's peak resident memory. With --fill BYTES it only appends that many bytes to a fresh
// buffer in the client's block size: the memory cost any in-memory download pays, without the
// network. Driven by bench/download.sh.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "update/exceptions.h"
#include "update/http_client.h"

namespace {

void PrintFigures(std::int32_t bytes, std::chrono::steady_clock::time_point start) {
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // Bytes, seconds, peak RSS in KiB (ru_maxrss is in KiB on Linux).
  std::printf("%d %.6f %ld\n", bytes, seconds.count(), usage.ru_maxrss);
}

int Fill(std::int64_t bytes) {
  static const std::vector<char> block(256 * 1024, 'x');
  update::TMemoryStream stream;
  const auto start = std::chrono::steady_clock::now();
  stream.Reserve(bytes);
  for (std::int64_t done = 0; done < bytes; done += static_cast<std::int64_t>(block.size()))
    stream.Write(block.data(), block.size());
  PrintFigures(stream.Size(), start);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--fill") return Fill(std::stoll(argv[2]));
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL | --fill BYTES\n", argv[0]);
    return 2;
  }
  update::TNetHTTPClient client;
  std::string label;
  client.OnReceiveData = [&label](const void*, std::int64_t length, std::int64_t read, bool&) {
    const std::int64_t percent = length > 0 ? read * 100 / length : 0;
    label = std::to_string(percent) + "%";
  };
  update::TMemoryStream stream;
  const auto start = std::chrono::steady_clock::now();
  try {
    const update::HTTPResponsePtr response = client.Get(argv[1], stream);
    if (response->StatusCode() != 200) {
      std::fprintf(stderr, "status %d\n", response->StatusCode());
      return 1;
    }
  } catch (const update::Exception& e) {
    std::fprintf(stderr, "%s\n", e.Message().c_str());
    return 1;
  }
  PrintFigures(stream.Size(), start);
  return 0;
}
