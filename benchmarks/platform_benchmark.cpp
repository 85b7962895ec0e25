#include <benchmark/benchmark.h>

#include <thread>

#include "platform/critical_section.h"
#include "platform/trace.h"

namespace kavrel {
namespace {

void FilteredTrace(benchmark::State& state) {
  const Tracer trace{kTraceVoice, TraceId(1, 0)};
  for ([[maybe_unused]] auto _ : state) trace.Stream("frame of %d samples at %d Hz", 160, 16000);
}
BENCHMARK(FilteredTrace)->Name("FilteredTrace/orvane");

void UncontendedLock(benchmark::State& state) {
  // The C library skips the atomic operations of a lock until a second thread has existed.
  std::thread([] {}).join();
  const auto section = CriticalSection::Create();
  for ([[maybe_unused]] auto _ : state) ScopedLock lock(*section);
}
BENCHMARK(UncontendedLock)->Name("FilteredTrace/lock");

}  // namespace
}  // namespace kavrel
