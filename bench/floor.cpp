// floor FILE: the least work any inspection of FILE must do, as a program of its own. It reads the
// file whole into the program's own buffer, takes its SHA-256 with the program's OpenSSL calls,
// validates it as UTF-8, and prints the digest and "valid" or "invalid". Built with the program's
// flags and linked with its libraries, so that process start and library loading cost the same;
// whole-process timings of the program are quoted as ratios to this one.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

#include "tessary/constants.h"
#include "tessary/read.h"
#include "tessary/sha256.h"

namespace {

// Well-formed UTF-8 (RFC 3629), 16 ASCII bytes at a time, one character at a time elsewhere.
bool valid_utf8(const unsigned char* p, const unsigned char* end) {
  constexpr std::uint64_t HIGH = 0x8080808080808080ULL;
  while (p < end) {
    if (end - p >= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + 8, 8);
      if (((a | b) & HIGH) == 0) {
        p += 16;
        continue;
      }
    }
    const unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    const std::ptrdiff_t left = end - p;
    auto cont = [&](int i) { return (p[i] & 0xC0) == 0x80; };
    if (c < 0xC2) return false;
    if (c < 0xE0) {
      if (left < 2 || !cont(1)) return false;
      p += 2;
    } else if (c < 0xF0) {
      const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      if (left < 3 || p[1] < lo || p[1] > hi || !cont(2)) return false;
      p += 3;
    } else if (c < 0xF5) {
      const unsigned char lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      if (left < 4 || p[1] < lo || p[1] > hi || !cont(2) || !cont(3)) return false;
      p += 4;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: floor FILE\n");
    return 2;
  }
  try {
    const tessary::Bytes bytes = tessary::read_bounded(argv[1], tessary::MAX_BYTES + 1);
    const std::string digest = tessary::sha256_hex(bytes.view());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::printf("%s %s\n", digest.c_str(), valid_utf8(p, p + bytes.size()) ? "valid" : "invalid");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "floor: %s\n", e.what());
    return 2;
  }
  return 0;
}
