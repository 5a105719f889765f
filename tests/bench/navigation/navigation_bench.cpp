// The navigation policy and the sign-in listener.
//
// BM_DecideNavigation: decisions over a mixed table of targets, one per row of
// the policy's table and its common misses. The "decision" counter is the time
// per decision; target: 2 µs or less.
//
// BM_CallbackToReply: from the browser's connect to the last byte of the
// signed-in page, with the product's times (150 ms between accepts), the
// callback arriving at a random moment of the poll. Bounded by the pause plus
// the serving; its median is about half the pause.
//
// BM_ServeCallback: the same with no pause between accepts: the cost of
// serving one callback (accept, receive, judge, reply, close).
//   navigation_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "config/service_origin.h"
#include "platform/socket.h"
#include "shell/fake/fake.h"
#include "src/login_listener.h"
#include "src/navigation_decision.h"
#include "url/url.h"

namespace {

using namespace varnel;
using namespace std::chrono_literals;

url::Url parse_or_die(std::string const& text) {
  auto parsed = url::parse_url(text);
  if (!parsed) {
    std::fprintf(stderr, "navigation_bench: cannot parse %s\n", text.c_str());
    std::abort();
  }
  return std::move(parsed).value();
}

std::vector<url::Url> mixed_targets() {
  std::string const s = config::service_origin_text();
  std::vector<url::Url> out;
  std::vector<std::string> const texts = {
      "data:text/html,x", "blob:" + s + "/1", "http://ipc.localhost/notices", "http://example.com/",
      "varnel://app.localhost/index.html", "about:blank", "https://app.localhost/start.js",
      "https://embed.figma.com/file/1", "https://www.figma.com/embed?x=1", "https://www.figma.com/file/1",
      "https://example.com/page?q=1#f", "mailto:a@example.com", s + "/", s + "/en/",
      s + "/api/auth/tobrix/start?provider=microsoft", s + "/app#org=42", s + "/desktop-finish#c=x&v=y",
      s + "/mock.html", s + "/api/o/42/notices", s + "/login", s + "/app/x", s + "/API/x",
  };
  for (auto const& text : texts) out.push_back(parse_or_die(text));
  return out;
}

void BM_DecideNavigation(benchmark::State& state) {
  auto const targets = mixed_targets();
  std::size_t decisions = 0;
  for (auto _ : state) {
    for (auto const& target : targets) {
      auto outcome = decide_navigation(target);
      benchmark::DoNotOptimize(outcome);
    }
    decisions += targets.size();
  }
  state.counters["decision"] =
      benchmark::Counter(static_cast<double>(decisions), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DecideNavigation);

// One listener per iteration: the valid callback ends it.
void callback_to_reply(benchmark::State& state, ListenerTimings timings, bool random_phase) {
  auto app = shell::fake::build_app();
  std::string const request = "GET /cb?code=Zm9vYmFyYmF6cXV4LWNvZGVfMTIz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  std::mt19937 random(7);
  std::uniform_int_distribution<int> phase_ms(0, static_cast<int>(timings.accept_pause.count()));
  for (auto _ : state) {
    auto socket = platform::listen_loopback(0, 128);
    if (!socket) {
      state.SkipWithError(socket.error().c_str());
      return;
    }
    std::uint16_t const port = platform::local_port(*socket).value();
    auto session = std::make_shared<DesktopLoginSession>(
        DesktopLoginSession{std::string(43, 'v'), app.handle(), std::move(socket).value()});
    std::thread listener([session, timings] { desktop_login_listener(std::move(*session), timings); });
    if (random_phase) std::this_thread::sleep_for(std::chrono::milliseconds(phase_ms(random)));

    auto const began = std::chrono::steady_clock::now();
    auto client = platform::connect_loopback(port);
    (void)platform::send_all(*client, request);
    std::array<std::uint8_t, 2048> buffer{};
    std::size_t received = 0;
    for (auto got = platform::receive_once(*client, buffer); got && *got > 0;
         got = platform::receive_once(*client, buffer)) {
      received += *got;
    }
    auto const ended = std::chrono::steady_clock::now();

    listener.join();
    shell::fake::backend_of(app.handle()).run_posted();
    if (received != SIGNED_IN_HEADER.size() + SIGNED_IN_PAGE.size()) {
      state.SkipWithError("the reply was not the signed-in page");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(ended - began).count());
  }
}

void BM_CallbackToReply(benchmark::State& state) { callback_to_reply(state, ListenerTimings{}, true); }
BENCHMARK(BM_CallbackToReply)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

void BM_ServeCallback(benchmark::State& state) {
  callback_to_reply(state, ListenerTimings{.lifetime = 10s, .accept_pause = 0ms, .receive_timeout = 5000ms}, false);
}
BENCHMARK(BM_ServeCallback)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
