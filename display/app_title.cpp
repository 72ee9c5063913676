// The application title; see app_title.h.
#include "display/app_title.h"

#include "display/lower_case.h"
#include "update/text/utf8.h"

namespace display {

std::string ApplicationTitle(const std::string& executable_path) {
  const auto slash = executable_path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? executable_path : executable_path.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::u32string chars = update::text::DecodeUtf8(name);
  for (std::size_t i = 1; i < chars.size(); ++i) chars[i] = LowerCase(chars[i]);
  return update::text::EncodeUtf8(chars);
}

}  // namespace display
