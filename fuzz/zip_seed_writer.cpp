// Writes seed packages for the package fuzzer with the tests' ZIP writer: the shapes the reader
// must take (stored, deflated, directories, Unix modes, UTF-8 names) and the damaged ones it must
// refuse (wrong CRC, unknown method, sizes that disagree, unsafe names). Usage: zip_seed_writer DIR
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "tests/support/zip_writer.h"

namespace {

using testing_support::ZipEntryOptions;
using testing_support::ZipWriter;

void Save(const std::filesystem::path& directory, const std::string& name, const ZipWriter& writer) {
  std::ofstream(directory / (name + ".zip"), std::ios::binary) << writer.Finish();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: zip_seed_writer DIR\n";
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out);
  const std::string text = "kelvor release notes\nline two\nline two\nline two\n";

  ZipWriter plain;
  plain.Add("kelvor.exe", "MZ binary", {});
  plain.Add("readme.txt", text, {.deflate = true});
  Save(out, "writer-plain", plain);

  ZipWriter tree;
  tree.Add("data/", "", {});
  tree.Add("data/levels/one.bin", text, {.deflate = true, .unix_mode = 0100755});
  tree.Add("data\\levels\\two.txt", text, {.dos_date = (45 << 9) | (6 << 5) | 15, .dos_time = (12 << 11)});
  tree.Add("\xE6\x96\x87\xE4\xBB\xB6.txt", "utf-8 name", {.utf8 = true});
  tree.Add("a/../b.txt", "re-entering name", {});
  Save(out, "writer-tree", tree);

  ZipWriter damaged;
  damaged.Add("crc.txt", text, {.deflate = true, .crc32 = 1});
  damaged.Add("method.txt", text, {.method = 99});
  damaged.Add("short.txt", text, {.deflate = true, .uncompressed_size = 4});
  Save(out, "writer-damaged", damaged);

  ZipWriter unsafe;
  unsafe.Add("../escape.txt", "outside", {});
  unsafe.Add("/absolute.txt", "outside", {});
  unsafe.Add("c:drive.txt", "outside", {});
  Save(out, "writer-unsafe", unsafe);

  ZipWriter huge;
  huge.AddRaw("huge.bin", testing_support::RawDeflate(std::string(64, 'x')).substr(0, 6), 8, 0, 0xFFFFFFFF);
  Save(out, "writer-truncated-deflate", huge);
  return 0;
}
