// Owning handles for the OpenSSL objects the engine and the signing tool create.
#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

namespace update {

template <auto Free>
struct OpenSslFree {
  template <typename T>
  void operator()(T* handle) const noexcept {
    Free(handle);
  }
};

using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree<&EVP_PKEY_free>>;
using EvpPkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, OpenSslFree<&EVP_PKEY_CTX_free>>;
using EvpMdCtxPtr = std::unique_ptr<EVP_MD_CTX, OpenSslFree<&EVP_MD_CTX_free>>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree<&BIO_free_all>>;

}  // namespace update
