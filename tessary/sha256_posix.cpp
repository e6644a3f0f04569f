// SHA-256 on Linux and other POSIX systems: the SHA-256 functions of OpenSSL's libcrypto, linked
// statically (tessary/CMakeLists.txt).
//
// Only the digest's own code comes in this way, about 30 KiB with the processor's SHA
// instructions chosen at start as libcrypto does. The shared library would cost every process
// its whole relocation, about 21,000 relocations and 15 ms of CPU time for one digest; the
// digest-object interface (EVP) linked statically still brings in its providers, 4.4 MB and
// 16,600 relocations. These functions are deprecated in favour of EVP only as an interface; they
// stay in OpenSSL 3.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <stdexcept>

#include "tessary/sha256.h"

namespace tessary {

namespace {

void check(int result) {
  if (result != 1) throw std::runtime_error("SHA-256 failed");
}

std::string hex_of(const unsigned char (&digest)[SHA256_DIGEST_LENGTH]) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
  for (std::size_t i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
    hex[2 * i] = HEX[digest[i] >> 4];
    hex[2 * i + 1] = HEX[digest[i] & 15];
  }
  return hex;
}

SHA256_CTX* context(void* state) { return static_cast<SHA256_CTX*>(state); }

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  Sha256 digest;
  digest.update(bytes);
  return digest.hex();
}

Sha256::Sha256() : state_(new SHA256_CTX) {
  if (SHA256_Init(context(state_)) != 1) {
    delete context(state_);
    check(0);
  }
}

Sha256::~Sha256() { delete context(state_); }

void Sha256::update(std::string_view bytes) {
  check(SHA256_Update(context(state_), bytes.data(), bytes.size()));
}

std::string Sha256::hex() {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  check(SHA256_Final(digest, context(state_)));
  return hex_of(digest);
}

}  // namespace tessary
