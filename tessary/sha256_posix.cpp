// SHA-256 on Linux and other POSIX systems: OpenSSL's libcrypto.
#include "tessary/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace tessary {

namespace {

// OpenSSL's first call would otherwise read the system's configuration file and set up what it
// names; none of it applies to a built-in digest. Skipping it and fetching the digest once saves
// each run 1.8 million instructions (10.9 to 9.1 million for a whole run on a tiny file), 21 page
// faults and about 1.3 ms of CPU time.
const EVP_MD* sha256_md() {
  static const EVP_MD* md = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    return EVP_MD_fetch(nullptr, "SHA256", nullptr);
  }();
  if (md == nullptr) throw std::runtime_error("SHA-256 failed");
  return md;
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, sha256_md(), nullptr) != 1)
    throw std::runtime_error("SHA-256 failed");
  static constexpr char HEX[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = HEX[digest[i] >> 4];
    hex[2 * i + 1] = HEX[digest[i] & 15];
  }
  return hex;
}

}  // namespace tessary
