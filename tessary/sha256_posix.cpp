// SHA-256 on Linux and other POSIX systems: OpenSSL's libcrypto.
#include "tessary/sha256.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <stdexcept>

namespace tessary {

namespace {

[[noreturn]] void fail() { throw std::runtime_error("SHA-256 failed"); }

// OpenSSL's first call would otherwise read the system's configuration file and set up what it
// names; none of it applies to a built-in digest. Skipping it and fetching the digest once saves
// each run 1.8 million instructions (10.9 to 9.1 million for a whole run on a tiny file), 21 page
// faults and about 1.3 ms of CPU time.
const EVP_MD* sha256_md() {
  static const EVP_MD* md = [] {
    OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
    return EVP_MD_fetch(nullptr, "SHA256", nullptr);
  }();
  if (md == nullptr) fail();
  return md;
}

std::string hex_of(const unsigned char* digest, unsigned int length) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string hex(2 * length, '0');
  for (unsigned int i = 0; i < length; ++i) {
    hex[2 * i] = HEX[digest[i] >> 4];
    hex[2 * i + 1] = HEX[digest[i] & 15];
  }
  return hex;
}

EVP_MD_CTX* context(void* state) { return static_cast<EVP_MD_CTX*>(state); }

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, sha256_md(), nullptr) != 1) fail();
  return hex_of(digest, length);
}

Sha256::Sha256() {
  const EVP_MD* md = sha256_md();
  state_ = EVP_MD_CTX_new();
  if (state_ == nullptr) fail();
  if (EVP_DigestInit_ex(context(state_), md, nullptr) != 1) {
    EVP_MD_CTX_free(context(state_));
    fail();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context(state_)); }

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context(state_), bytes.data(), bytes.size()) != 1) fail();
}

std::string Sha256::hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context(state_), digest, &length) != 1) fail();
  return hex_of(digest, length);
}

}  // namespace tessary
