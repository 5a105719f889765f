// The access check runs for every command call a page makes; target: 1 µs or
// less per check, admitted or refused.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/access_table.h"
#include "config/service_origin.h"
#include "shell/access.h"
#include "url/url.h"

namespace {

using namespace varnel;

url::Url page(std::string_view text) {
  auto parsed = text.starts_with("/") ? config::join_service_origin(text) : url::parse_url(text);
  if (!parsed) {
    std::fprintf(stderr, "bench: cannot parse %.*s\n", static_cast<int>(text.size()), text.data());
    std::abort();
  }
  return std::move(parsed).value();
}

void run(benchmark::State& state, std::string_view command, std::string_view address, bool local) {
  shell::AccessTable const table = config::notices_access_table();
  url::Url const url = page(address);
  shell::CallOrigin const origin{"main", "main", &url, local};
  for (auto _ : state) {
    auto result = shell::check_access(table, command, origin);
    benchmark::DoNotOptimize(result);
  }
}

// Admitted by the second entry: the local entry is tried first.
void BM_AdmitServicePage(benchmark::State& state) { run(state, "notices", "/app/inbox?org=7#org=7", false); }
// Admitted by the first entry.
void BM_AdmitStartPage(benchmark::State& state) { run(state, "notices", "varnel://localhost/index.html", true); }
// Refused: both entries tried, then the refusal text built.
void BM_RefuseOtherOrigin(benchmark::State& state) { run(state, "notices", "https://design.example/embed?f=1", false); }
// Refused at the lookup.
void BM_RefuseUnknownCommand(benchmark::State& state) {
  run(state, "plugin:opener.open_url", "/app", false);
}

BENCHMARK(BM_AdmitServicePage);
BENCHMARK(BM_AdmitStartPage);
BENCHMARK(BM_RefuseOtherOrigin);
BENCHMARK(BM_RefuseUnknownCommand);

}  // namespace
