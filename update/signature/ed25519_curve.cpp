// See ed25519_curve.h.
#include "update/signature/ed25519_curve.h"

#include <algorithm>

#include "update/exceptions.h"
#include "update/failure_texts.h"

namespace update::ed25519 {
namespace {

// Ed25519 point arithmetic, and the conversions between its 32-byte little-endian strings and
// libgcrypt's numbers and points. A Curve keeps one libgcrypt context, which its methods hand to
// the arithmetic calls, and its own copies of the base point, prime and order. To check a
// signature, Ed25519Verify decodes the key, hashes to a scalar, multiplies, subtracts and encodes
// the result. Points stay projective between these steps; Encode and Subtract convert to affine
// coordinates where they need x and y.
MpiPtr ContextNumber(const char* name, gcry_ctx_t context) {
  MpiPtr number(gcry_mpi_ec_get_mpi(name, context, 1));
  if (!number) throw EOutOfMemory(kOutOfMemory);
  return number;
}

PointPtr NewPoint() {
  PointPtr point(gcry_mpi_point_new(0));
  if (!point) throw EOutOfMemory(kOutOfMemory);
  return point;
}

}  // namespace

Curve::Curve() {
  gcry_ctx_t context = nullptr;
  if (!GcryptSucceeded(gcry_mpi_ec_new(&context, nullptr, "Ed25519"))) throw Exception(kNoEd25519);
  // context_ owns the context before anything below can throw, so a failed construction still
  // releases it. The 1 passed to the getters asks for copies, which their handles release
  // independently.
  context_.reset(context);
  base_.reset(gcry_mpi_ec_get_point("g", context, 1));
  if (!base_) throw EOutOfMemory(kOutOfMemory);
  prime_ = ContextNumber("p", context);
  order_ = ContextNumber("n", context);
}

PointPtr Curve::Multiply(gcry_mpi_t scalar, gcry_mpi_point_t point) const {
  PointPtr result = NewPoint();
  gcry_mpi_ec_mul(result.get(), scalar, point, context());
  return result;
}

PointPtr Curve::Decode(std::span<const std::uint8_t, 32> encoded) const {
  // libgcrypt decodes an EdDSA point as the public key of a key S-expression.
  const SexpPtr key =
      BuildSexp("(public-key(ecc(curve Ed25519)(flags eddsa)(q %b)))", int{32}, encoded.data());
  gcry_ctx_t raw = nullptr;
  // Lack of memory has already thrown inside GcryptSucceeded; other errors mean that the bytes
  // were not accepted as a key.
  if (!key || !GcryptSucceeded(gcry_mpi_ec_new(&raw, key.get(), nullptr))) return nullptr;
  const ContextPtr key_context(raw);
  PointPtr point(gcry_mpi_ec_get_point("q", key_context.get(), 1));
  if (!point || !gcry_mpi_ec_curve_point(point.get(), context())) return nullptr;
  return point;
}

Encoded Curve::Encode(gcry_mpi_point_t point) const {
  const MpiPtr x(gcry_mpi_new(0)), y(gcry_mpi_new(0));
  if (!x || !y || gcry_mpi_ec_get_affine(x.get(), y.get(), point, context()) != 0) {
    throw Exception(kPointAtInfinity);
  }
  Encoded encoded = ToLittleEndian(y.get());
  // y is below 2^255, which leaves the top bit of the last byte free for the parity of x: 0x66
  // becomes 0xe6 when x is odd.
  if (gcry_mpi_test_bit(x.get(), 0)) encoded[31] |= 0x80;
  return encoded;
}

PointPtr Curve::Subtract(gcry_mpi_point_t p, gcry_mpi_point_t q) const {
  // -(x, y) is (p - x, y) on an Edwards curve.
  const MpiPtr x(gcry_mpi_new(0)), y(gcry_mpi_new(0));
  if (!x || !y || gcry_mpi_ec_get_affine(x.get(), y.get(), q, context()) != 0) {
    throw Exception(kPointAtInfinity);
  }
  // Zero is its own negative; p - 0 would give p, outside the range 0 to p - 1.
  if (gcry_mpi_cmp_ui(x.get(), 0) != 0) gcry_mpi_sub(x.get(), prime_.get(), x.get());
  const MpiPtr one(gcry_mpi_set_ui(nullptr, 1));
  PointPtr negated(gcry_mpi_point_set(nullptr, x.get(), y.get(), one.get()));
  PointPtr result = NewPoint();
  gcry_mpi_ec_add(result.get(), p, negated.get(), context());
  return result;
}

MpiPtr FromLittleEndian(std::span<const std::uint8_t> bytes, bool secure) {
  // gcry_mpi_scan reads big-endian; a copy in secure memory gives a number in secure memory.
  GcryptBytesPtr reversed(
      static_cast<unsigned char*>(secure ? gcry_malloc_secure(bytes.size()) : gcry_malloc(bytes.size())));
  if (!reversed) throw EOutOfMemory(kOutOfMemory);
  std::reverse_copy(bytes.begin(), bytes.end(), reversed.get());
  gcry_mpi_t number = nullptr;
  if (!GcryptSucceeded(gcry_mpi_scan(&number, GCRYMPI_FMT_USG, reversed.get(), bytes.size(), nullptr))) {
    throw EOutOfMemory(kOutOfMemory);
  }
  if (secure) gcry_mpi_set_flag(number, GCRYMPI_FLAG_SECURE);
  return MpiPtr(number);
}

Encoded ToLittleEndian(gcry_mpi_t value) {
  Encoded big_endian{};
  std::size_t written = 0;
  if (gcry_mpi_print(GCRYMPI_FMT_USG, big_endian.data(), big_endian.size(), &written, value) != 0) {
    throw Exception(kNumberOutOfRange);
  }
  // Right-align the written bytes, then turn them round.
  std::rotate(big_endian.begin(), big_endian.begin() + static_cast<std::ptrdiff_t>(written),
              big_endian.end());
  // For 513 the print wrote 02 01 at the front, the rotation moved them behind 30 zeros, and
  // reversing gives 01 02 and then the zeros.
  std::reverse(big_endian.begin(), big_endian.end());
  return big_endian;
}

MpiPtr HashToScalar(const Curve& curve, std::initializer_list<std::span<const std::uint8_t>> parts,
                    bool secure) {
  gcry_md_hd_t raw = nullptr;
  if (!GcryptSucceeded(gcry_md_open(&raw, GCRY_MD_SHA512, secure ? GCRY_MD_FLAG_SECURE : 0))) {
    throw Exception(kNoSha512);
  }
  const DigestPtr digest(raw);
  for (const auto& part : parts) gcry_md_write(digest.get(), part.data(), part.size());
  const unsigned char* hash = gcry_md_read(digest.get(), GCRY_MD_SHA512);
  // hash points into the digest object, which has to stay open until the bytes are copied here.
  // The 512-bit number is then reduced below L.
  MpiPtr scalar = FromLittleEndian({hash, 64}, secure);
  gcry_mpi_mod(scalar.get(), scalar.get(), curve.order());
  return scalar;
}

}  // namespace update::ed25519
