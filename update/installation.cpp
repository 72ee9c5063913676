// The hand-over: save the package, unpack it, delete it, start the product, ask to quit.
#include "update/installation.h"

#include "update/exceptions.h"
#include "update/file_io.h"
#include "update/package_signature.h"
#include "update/platform.h"
#include "update/zip_extraction.h"

namespace update {
namespace {

// Writes the whole buffer from its first byte, whatever its position; what was written stays
// on disk when a write fails.
void SaveToFile(const TMemoryStream& stream, const std::filesystem::path& file) {
  platform::File out = platform::OpenForWriting(file, platform::CreateMode::kReplace);
  if (!out.valid()) ThrowCannotCreate(file, platform::LastError());
  WriteAll(out, stream.Memory(), static_cast<std::size_t>(stream.Size()));
  if (!out.Close()) throw EWriteError(kStreamWriteError);
}

}  // namespace

void InstallPackage(const TMemoryStream& mystream, const std::function<void()>& terminate) {
  CheckPackageSignature(mystream);
  SaveToFile(mystream, kPackageFileName);
  zip::ExtractZipFile(kPackageFileName, ".");
  std::error_code ignored;
  std::filesystem::remove(kPackageFileName, ignored);
  platform::StartProduct(kProductFileName);
  if (terminate) terminate();
}

}  // namespace update
