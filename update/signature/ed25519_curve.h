// Ed25519 (RFC 8032) over libgcrypt's curve arithmetic and streaming SHA-512. libgcrypt's own
// signing and checking take the message inside an S-expression, whose atoms end at 65,535 bytes
// (a longer one is cut and corrupts the expression), so packages are hashed here in one pass over
// their bytes where they lie, and only the group arithmetic is left to libgcrypt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "update/signature/gcrypt_handles.h"

namespace update::ed25519 {

using Encoded = std::array<std::uint8_t, 32>;

// The curve, its base point B, the field prime p and the group order L.
class Curve {
 public:
  Curve();
  gcry_ctx_t context() const { return context_.get(); }
  gcry_mpi_point_t base() const { return base_.get(); }
  gcry_mpi_t order() const { return order_.get(); }

  // [scalar] point.
  PointPtr Multiply(gcry_mpi_t scalar, gcry_mpi_point_t point) const;
  // The point an encoding names, or null when it names none (RFC 8032, 5.1.3).
  PointPtr Decode(std::span<const std::uint8_t, 32> encoded) const;
  Encoded Encode(gcry_mpi_point_t point) const;
  // P - Q.
  PointPtr Subtract(gcry_mpi_point_t p, gcry_mpi_point_t q) const;

 private:
  ContextPtr context_;
  PointPtr base_;
  MpiPtr prime_;
  MpiPtr order_;
};

// The little-endian number bytes spell; in secure memory when secure is set.
MpiPtr FromLittleEndian(std::span<const std::uint8_t> bytes, bool secure);
// value as 32 little-endian bytes; value must be below 2^256.
Encoded ToLittleEndian(gcry_mpi_t value);

// SHA-512 of the parts in order, as a number modulo L (the "H(...) mod L" of RFC 8032).
MpiPtr HashToScalar(const Curve& curve, std::initializer_list<std::span<const std::uint8_t>> parts,
                    bool secure);

}  // namespace update::ed25519
