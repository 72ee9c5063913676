// See test_http_server.h. Under wine the server already runs (tests/win32/with_test_http_server.sh):
// this reads its announcement from the environment and leaves stopping it to the script. WinHTTP
// trusts only the system's stores, so under wine (a throwaway prefix) the test CA goes into the
// user's Root store; on Windows that would change the machine's trust, so it is left alone there.
#include <windows.h>
// wincrypt.h needs windows.h first.
#include <wincrypt.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/test_http_server.h"
#include "tests/support/under_wine.h"

namespace testing_support {
namespace {

void TrustCertificate(const std::string& unix_pem_path) {
  std::ifstream file("Z:" + unix_pem_path, std::ios::binary);  // wine's drive for the Unix root
  const std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  DWORD size = 0;
  if (!::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                              &size, nullptr, nullptr))
    throw std::runtime_error("cannot read the test CA " + unix_pem_path);
  std::string der(size, '\0');
  ::CryptStringToBinaryA(pem.c_str(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
  const HCERTSTORE store =
      ::CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
  if (store == nullptr) throw std::runtime_error("cannot open the user's Root store");
  const bool added =
      ::CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                         size, CERT_STORE_ADD_REPLACE_EXISTING, nullptr) != FALSE;
  ::CertCloseStore(store, 0);
  if (!added) throw std::runtime_error("cannot add the test CA to the user's Root store");
}

}  // namespace

TestHttpServer::TestHttpServer() {
  const char* line = std::getenv("UPDATER_TEST_HTTP_SERVER");
  if (line == nullptr || !ReadAnnouncement(line))
    throw std::runtime_error("UPDATER_TEST_HTTP_SERVER names no running test server");
  if (UnderWine()) TrustCertificate(ca_file_);
}

TestHttpServer::~TestHttpServer() = default;

}  // namespace testing_support
