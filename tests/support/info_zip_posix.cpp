// See info_zip.h.
#include "tests/support/info_zip.h"

#include <stdexcept>

#include "tests/support/command.h"
#include "tests/support/file_bytes.h"

namespace testing_support {

std::filesystem::path InfoZip(const std::filesystem::path& work_dir, const std::string& archive_name,
                              const std::vector<ZipSource>& files) {
  const std::filesystem::path content = work_dir / "content";
  for (const ZipSource& file : files) {
    // A name may contain directories: lib/a.so needs content/lib first, while for keep.txt this is
    // content itself.
    std::filesystem::create_directories((content / file.name).parent_path());
    WriteFileText(content / file.name, file.content);
  }
  const std::filesystem::path archive = work_dir / archive_name;
  // Zipping from inside content makes the stored names relative to it. The archive path is
  // resolved after the cd, so work_dir has to be absolute. The archive lies beside content, which
  // keeps zip from packing its own output.
  const CommandResult zip = RunCommand("cd " + ShellQuote(content.string()) + " && zip -q -X -r " +
                                       ShellQuote(archive.string()) + " .");
  if (zip.exit_code != 0) throw std::runtime_error("zip failed: " + zip.output);
  return archive;
}

}  // namespace testing_support
