// sys.ini bytes in, one value read. The first input bytes choose the section and key asked for
// (half the time the updater's own); the rest is the file. Invariants: the answer is the default
// or text from the file, on one line, cut to the longest value a read hands back, and reading
// again gives the same answer.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/scratch_dir.h"
#include "update/run/settings.h"

namespace {

std::size_t CharacterCount(const std::string& text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool own_names = input.ConsumeBool();
  std::string section = input.ConsumeRandomLengthString(24);
  std::string key = input.ConsumeRandomLengthString(24);
  if (own_names) {
    section = update::kSettingsSection;
    key = update::kBaseUrlKey;
  }
  const std::string content = input.ConsumeRemainingBytesAsString();
  const auto file = fuzzing::ScratchDir() / update::kSettingsFileName;
  fuzzing::WriteBytes(file, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

  const std::string kDefault =
      "\x01"
      "default";
  const std::string value = update::ReadProfileString(file, section, key, kDefault);
  if (value == kDefault) return 0;
  if (content.find(value) == std::string::npos) fuzzing::Fail("the value is not text of the file");
  if (value.find('\n') != std::string::npos) fuzzing::Fail("the value spans lines");
  if (CharacterCount(value) > update::kMaxProfileValue) fuzzing::Fail("the value is longer than the cut");
  if (update::ReadProfileString(file, section, key, kDefault) != value)
    fuzzing::Fail("reading twice differs");
  return 0;
}
