// find_file on the embedded start page: one hash, one comparison and a fresh
// Brotli decode per call. Target: 5 µs or less for every path.
//   varnel_assets_bench --benchmark_repetitions=9 --benchmark_report_aggregates_only

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "config/start_page_assets.h"

namespace {

constexpr std::array<std::string_view, 5> kPaths{"/index.html", "/logo.svg", "/start.css", "/start.js",
                                                 "/missing.html"};

void BM_FindFile(benchmark::State& state) {
  varnel::config::StartPageAssets const assets = varnel::config::start_page_assets();
  std::string_view const path = kPaths[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string{path});
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto file = assets.find_file(path);
    benchmark::DoNotOptimize(file);
    if (file) bytes += file->size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_FindFile)->DenseRange(0, static_cast<std::int64_t>(kPaths.size()) - 1);

void BM_PageCspHashes(benchmark::State& state) {
  varnel::config::StartPageAssets const assets = varnel::config::start_page_assets();
  for (auto _ : state) {
    auto hashes = assets.page_csp_hashes("/index.html");
    benchmark::DoNotOptimize(hashes);
  }
}
BENCHMARK(BM_PageCspHashes);

}  // namespace
