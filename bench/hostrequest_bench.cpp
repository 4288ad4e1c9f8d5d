// The bridge's decoding work per request: the largest request the limits
// allow (32 strings of 255 escaped characters) and bodies refused at the cap.
#include <benchmark/benchmark.h>

#include <string>

#include "ui/hostrequest.h"

namespace {

std::string LargestCall() {
  std::string args;
  for (size_t k = 0; k < hostrequest::kMaxArguments; ++k) {
    args += k ? ",[\"s\",\"" : "[\"s\",\"";
    for (size_t c = 0; c < hostrequest::kMaxStringCharacters; ++c) args += "\\u0001";
    args += "\"]";
  }
  return "{\"name\":\"JsCallClient\",\"args\":[" + args + "]}";
}

void BM_DecodeLargestAllowed(benchmark::State& state) {
  const std::string body = LargestCall();
  for (auto _ : state) benchmark::DoNotOptimize(hostrequest::Decode("/call", body));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(body.size()));
  state.counters["body_bytes"] = double(body.size());
}
BENCHMARK(BM_DecodeLargestAllowed);

// What the handler reads of 100,000 arguments, the first 64 KiB + 1 byte,
// is refused for its size before any parsing.
void BM_RefuseManyArguments(benchmark::State& state) {
  std::string body = "{\"name\":\"JsCallClient\",\"args\":[";
  while (body.size() <= hostrequest::kMaxRequestBytes) body += "[\"u\"],";
  for (auto _ : state) benchmark::DoNotOptimize(hostrequest::Decode("/call", body));
}
BENCHMARK(BM_RefuseManyArguments);

}  // namespace

BENCHMARK_MAIN();
