// Json.decode of one object with N members, N from 10^3 to 10^6: the time per member should
// stay flat as N grows. Run: build/DIR/bench/json/json_decode_bench
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "common/serializer/object/Json.h"

namespace {

using karvel::common::serializer::object::Json;

// {"member0":0,"member1":1,...}: every key distinct, as in the worst case of a hostile reply.
std::string objectText(std::int64_t members) {
    std::string text = "{";
    for (std::int64_t i = 0; i < members; ++i) {
        text += (i == 0 ? "\"member" : ",\"member") + std::to_string(i) + "\":" + std::to_string(i);
    }
    return text + "}";
}

void decodeObject(benchmark::State& state) {
    const std::string text = objectText(state.range(0));
    const Json json;
    for (auto _ : state) {
        benchmark::DoNotOptimize(json.decode(text));
    }
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["per_member"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(decodeObject)
    ->RangeMultiplier(10)
    ->Range(1'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace

BENCHMARK_MAIN();
