// Records around 64 KiB of text, where a record's field ends stop fitting in 16 bits.
#pragma once

#include <string>
#include <vector>

namespace tessary::testing {

// Records one byte short of 64 KiB of text, at it and just over it; fields of 64 KiB and of
// 128 KiB (the most a field may hold); several long fields in one record, and a long record of
// short fields only; empty fields before, between and after long ones; blank and short records
// around them. Letters only, so that any writer leaves them unquoted.
inline std::vector<std::vector<std::string>> records_around_64_kib() {
  auto run = [](std::size_t n, char c) { return std::string(n, c); };
  std::vector<std::string> many_short(200, "ab");
  many_short.push_back(run(66000, 'm'));
  many_short.emplace_back("");
  return {
      {"h1", "h2", "h3"},
      {run(65535, 'a')},
      {run(65536, 'b')},
      {run(65534, 'c'), "d", "e"},
      {run(65535, 'c'), "", "d"},
      {},
      {"", run(65537, 'f'), ""},
      {run(131072, 'g'), "", run(65536, 'h'), "i"},
      {"x", "y", "z"},
      {run(40000, 'j'), run(40000, 'k'), run(40000, 'l')},
      {"", ""},
      many_short,
      {run(65536, 'n'), run(65536, 'o')},
      {"p", "q", "r"},
  };
}

}  // namespace tessary::testing
