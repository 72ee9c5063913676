// publisher-key-check KEY...: exit 0 when every KEY names a usable Ed25519 public key; otherwise
// names the first that does not, and why, on stderr and exits 1.
#include <iostream>
#include <string_view>

#include "update/exceptions.h"
#include "update/signature/publisher_keys.h"

int main(int argc, char** argv) {
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string_view fault = update::DecodePublisherKey(argv[i]).fault;
      if (!fault.empty()) {
        std::cerr << "the key \"" << argv[i] << "\" " << fault << "\n";
        return 1;
      }
    }
    return 0;
  } catch (const update::Exception& failure) {
    std::cerr << failure.Message() << "\n";
  }
  return 1;
}
