// SHA-256 on Windows: the system's own implementation (CNG), so no crypto library is shipped.
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "tessary/sha256.h"

namespace tessary {

namespace {

[[noreturn]] void fail() { throw std::runtime_error("SHA-256 failed"); }

// The algorithm provider, opened once for the process.
BCRYPT_ALG_HANDLE sha256_provider() {
  static const BCRYPT_ALG_HANDLE provider = [] {
    BCRYPT_ALG_HANDLE handle = nullptr;
    if (BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) fail();
    return handle;
  }();
  return provider;
}

BCRYPT_HASH_HANDLE hash_of(void* state) { return static_cast<BCRYPT_HASH_HANDLE>(state); }

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex();
}

Sha256::Sha256() {
  BCRYPT_HASH_HANDLE hash = nullptr;
  if (BCryptCreateHash(sha256_provider(), &hash, nullptr, 0, nullptr, 0, 0) != 0) fail();
  state_ = hash;
}

Sha256::~Sha256() { BCryptDestroyHash(hash_of(state_)); }

void Sha256::update(std::string_view bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    // Each call hands the system at most INT_MAX bytes, because the length is a ULONG. A 5 GiB
    // input takes three calls: 2,147,483,647 bytes, the same again, then 1,073,741,826. Empty
    // input makes no call.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(bytes.size() - done, INT_MAX));
    // The API takes a non-const pointer for its input bytes, hence the cast.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data() + done));
    if (BCryptHashData(hash_of(state_), data, chunk, 0) != 0) fail();
    done += chunk;
  }
}

std::string Sha256::hex() {
  unsigned char digest[32];
  // Finishing ends the hash object's use, so hex() must come last, as the header requires.
  if (BCryptFinishHash(hash_of(state_), digest, sizeof digest, 0) != 0) fail();
  static constexpr char HEX[] = "0123456789abcdef";
  std::string hex(2 * sizeof digest, '0');
  for (std::size_t i = 0; i < sizeof digest; ++i) {
    // Each byte becomes two digits, high nibble first: 0xA7 gives "a7".
    hex[2 * i] = HEX[digest[i] >> 4];
    hex[2 * i + 1] = HEX[digest[i] & 15];
  }
  return hex;
}

}  // namespace tessary
