// Owning handles for the libgcrypt objects the engine and the signing tool create, and the
// S-expression builder that hands back an owned one.
#pragma once

#include <gcrypt.h>

#include <memory>

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update {

template <auto Release>
struct GcryptRelease {
  template <typename T>
  void operator()(T* handle) const noexcept {
    Release(handle);
  }
};

using SexpPtr = std::unique_ptr<gcry_sexp, GcryptRelease<&gcry_sexp_release>>;
using MpiPtr = std::unique_ptr<gcry_mpi, GcryptRelease<&gcry_mpi_release>>;
using ContextPtr = std::unique_ptr<gcry_context, GcryptRelease<&gcry_ctx_release>>;
using PointPtr = std::unique_ptr<gcry_mpi_point, GcryptRelease<&gcry_mpi_point_release>>;
using DigestPtr = std::unique_ptr<gcry_md_handle, GcryptRelease<&gcry_md_close>>;
// Memory from gcry_malloc_secure; gcry_free wipes it before handing it back.
using GcryptBytesPtr = std::unique_ptr<unsigned char[], GcryptRelease<&gcry_free>>;

// Throws EOutOfMemory for a failure that says nothing about the keys or data; true on success.
inline bool GcryptSucceeded(gcry_error_t error) {
  if (gcry_err_code(error) == GPG_ERR_ENOMEM) throw EOutOfMemory(kOutOfMemory);
  return error == 0;
}

// gcry_sexp_build into an owned S-expression; null when the values do not fit the format.
template <typename... Args>
SexpPtr BuildSexp(const char* format, Args... args) {
  gcry_sexp_t sexp = nullptr;
  if (!GcryptSucceeded(gcry_sexp_build(&sexp, nullptr, format, args...))) return nullptr;
  return SexpPtr(sexp);
}

}  // namespace update
