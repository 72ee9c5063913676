// Builds ZIP archives in memory for tests, including deliberately odd ones (wrong CRC, unknown
// method, invalid dates, sizes that disagree with the data).
//   testing_support::ZipWriter w;
//   w.Add("a/b.txt", data, {.deflate = true});
//   std::string bytes = w.Finish();
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

struct ZipEntryOptions {
  bool deflate = false;
  bool utf8 = false;                      // sets the language encoding flag (bit 11)
  std::uint16_t dos_date = (1 << 5) | 1;  // 1980-01-01
  std::uint16_t dos_time = 0;
  std::optional<std::uint32_t> unix_mode = std::nullopt;  // e.g. 0100755: made on Unix with these attributes
  // Overrides of what the headers say, for damaged archives.
  std::optional<std::uint16_t> method = std::nullopt;
  std::optional<std::uint32_t> crc32 = std::nullopt;
  std::optional<std::uint32_t> uncompressed_size = std::nullopt;
};

class ZipWriter {
 public:
  // name is written as given (raw bytes); data is compressed when options.deflate is set.
  void Add(std::string_view name, std::string_view data, const ZipEntryOptions& options = {});
  // Adds an entry whose stored bytes are exactly `raw` (already compressed or deliberately bad).
  void AddRaw(std::string_view name, std::string_view raw, std::uint16_t method, std::uint32_t crc32,
              std::uint32_t uncompressed_size, const ZipEntryOptions& options = {});
  // The archive comment after the end record.
  void SetComment(std::string comment) { comment_ = std::move(comment); }
  std::string Finish() const;

 private:
  struct Entry {
    std::string name;
    std::string raw;
    std::uint16_t method;
    std::uint32_t crc32;
    std::uint32_t uncompressed_size;
    ZipEntryOptions options;
  };
  std::vector<Entry> entries_;
  std::string comment_;
};

// Raw deflate (no zlib header) of data.
std::string RawDeflate(std::string_view data);
std::uint32_t Crc32(std::string_view data);

// A small product package: an executable kelvor.exe (Unix mode 0755) running product_script, and
// one deflated file of filler_size repeated letters, big enough to take several blocks to download.
std::string SampleProductPackage(std::string_view product_script, std::string_view filler_name,
                                 std::size_t filler_size);

}  // namespace testing_support
