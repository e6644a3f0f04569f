// What every benchmark program does around its timing: check the result once before timing it,
// and report rates per input byte and record.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <string>

#include "bench/input.h"

namespace tessary::bench {

// The check that failed, or an empty string.
using Check = std::string;

// Runs `check` the first time a benchmark's function is called (it is called again for every
// trial and repetition) and keeps the verdict under `key`; a failure, or an exception, skips the
// benchmark.
inline bool checked(benchmark::State& state, std::map<std::string, Check>& verdicts,
                    const char* key, const std::function<Check()>& check) {
  auto [verdict, fresh] = verdicts.try_emplace(key);
  if (fresh) {
    try {
      verdict->second = check();
    } catch (const std::exception& e) {
      verdict->second = std::string("exception: ") + e.what();
    }
  }
  if (verdict->second.empty()) return true;
  state.SkipWithError(verdict->second.c_str());
  return false;
}

inline void set_rates(benchmark::State& state, const Input& in) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in.bytes.size()));
  state.counters["records/s"] = benchmark::Counter(static_cast<double>(in.records),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace tessary::bench
