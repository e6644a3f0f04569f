// SHA-256 digests as 64 lower-case hexadecimal digits.
#pragma once

#include <string>
#include <string_view>

namespace tessary {

std::string sha256_hex(std::string_view bytes);

// The digest of bytes given in pieces, for data that is never held whole.
class Sha256 {
 public:
  Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void update(std::string_view bytes);
  // The digest of every byte given so far; called once, as the last use.
  std::string hex();

 private:
  void* state_ = nullptr;  // the system library's hash state
};

}  // namespace tessary
