// URL parser throughput: parse and serialise every input of the
// web-platform-tests URL data with its base, as the conformance test does.
// The "url" counter is the time per URL (ns); the target is under 400 ns.
//   url_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

using varnel::url::parse_url;
using varnel::url::Url;

struct Case {
  std::string input;
  std::optional<std::size_t> base;  // index into Corpus::bases
};

struct Corpus {
  std::vector<Url> bases;
  std::vector<Case> cases;
};

Corpus const& wpt_corpus() {
  static Corpus const corpus = [] {
    std::ifstream in(std::string(VARNEL_WPT_DATA_DIR) + "/urltestdata.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto const json = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) {
      std::fprintf(stderr, "url_bench: cannot read urltestdata.json\n");
      std::exit(1);
    }
    Corpus out;
    std::vector<std::string> base_texts;
    for (auto const& row : json) {
      if (!row.is_object()) continue;
      Case c{row.at("input").get<std::string>(), std::nullopt};
      if (row.at("base").is_string()) {
        auto const base_text = row.at("base").get<std::string>();
        std::size_t i = 0;
        while (i < base_texts.size() && base_texts[i] != base_text) ++i;
        if (i == base_texts.size()) {
          base_texts.push_back(base_text);
          out.bases.push_back(parse_url(base_text).value());
        }
        c.base = i;
      }
      out.cases.push_back(std::move(c));
    }
    return out;
  }();
  return corpus;
}

void set_url_counter(benchmark::State& state, std::size_t urls_per_iteration) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(urls_per_iteration));
  // Seconds per URL, shown with an SI prefix ("250n" is 250 ns per URL).
  state.counters["url"] = benchmark::Counter(static_cast<double>(urls_per_iteration),
                                             benchmark::Counter::kIsIterationInvariantRate |
                                                 benchmark::Counter::kInvert);
}

// Parse + href() for each WPT case; failures count as parsed URLs too.
void BM_WptParseSerialize(benchmark::State& state) {
  Corpus const& corpus = wpt_corpus();
  for (auto _ : state) {
    for (Case const& c : corpus.cases) {
      auto result = parse_url(c.input, c.base ? &corpus.bases[*c.base] : nullptr);
      if (result) {
        std::string href = result->href();
        benchmark::DoNotOptimize(href);
      }
      benchmark::DoNotOptimize(result);
    }
  }
  set_url_counter(state, corpus.cases.size());
}
BENCHMARK(BM_WptParseSerialize);

// Addresses of the kind the navigation policy sees.
void BM_TypicalNavigation(benchmark::State& state) {
  static char const* const inputs[] = {
      "https://varnel.app/app#o=4f1c2a",
      "https://varnel.app/api/auth/tobrix/start?provider=microsoft",
      "https://www.example.com/embed?url=https%3A%2F%2Fexample.com%2Ffile%2Fabc&node-id=1-2",
      "about:blank",
      "data:text/html,%3Cp%3Ehello",
      "mailto:support@varnel.app?subject=Hi",
      "varnel-app://localhost/index.html",
      "https://varnel.app/desktop-finish#c=Ab12Cd34Ef56&v=Zz9-_yy8Xx7-Ww6Vv5Uu4Tt3Ss2Rr1Qq0PpOoNnMmLlKkJ",
  };
  for (auto _ : state) {
    for (char const* input : inputs) {
      auto result = parse_url(input);
      std::string href = result->href();
      benchmark::DoNotOptimize(href);
    }
  }
  set_url_counter(state, std::size(inputs));
}
BENCHMARK(BM_TypicalNavigation);

}  // namespace
