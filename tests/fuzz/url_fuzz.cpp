// libFuzzer target for the URL parser. For any input, with no base and with
// each of a few fixed bases: a parsed URL's href must be printable ASCII, must
// parse again, and must give the same URL record and href; its getters and
// origin must not fail. The form-urlencoded reader must give back the same
// pairs from its own serialisation. A broken property aborts with a report.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "url/url.h"

namespace {

using varnel::Result;
using varnel::url::parse_url;
using varnel::url::Url;
using varnel::url::UrlError;

[[noreturn]] void fail(char const* what, std::string_view input, std::string_view detail) {
  std::fprintf(stderr, "url_fuzz: %s\n  input:  \"%.*s\"\n  detail: \"%.*s\"\n", what, static_cast<int>(input.size()),
               input.data(), static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::vector<Url> const& bases() {
  static std::vector<Url> const list = [] {
    std::vector<Url> out;
    for (char const* text : {"https://user:pass@example.org:8080/dir/file?q=1#frag", "file:///C:/dir/file?q#f",
                             "foo://host/a/b?c#d", "sc:opaque?q#f"}) {
      out.push_back(parse_url(text).value());
    }
    return out;
  }();
  return list;
}

void check(Result<Url, UrlError> const& result, std::string_view input) {
  if (!result) {
    (void)varnel::url::describe(result.error());
    return;
  }
  Url const& url = *result;
  std::string const href = url.href();
  for (char c : href) {
    auto const byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) fail("the href holds a byte that is not printable ASCII", input, href);
  }
  auto const reparsed = parse_url(href);
  if (!reparsed) fail("the href does not parse", input, href);
  if (reparsed->href() != href) fail("the href changes when parsed again", input, reparsed->href());
  if (!(*reparsed == url)) fail("the href parses to another URL record", input, href);
  (void)url.protocol();
  (void)url.host_string();
  (void)url.hostname();
  (void)url.port_string();
  (void)url.search();
  (void)url.hash();
  (void)url.path_segments();
  (void)varnel::url::url_origin(url).serialize();

  // Appending query pairs keeps the URL valid.
  Url copy = url;
  std::pair<std::string, std::string> const pair{std::string(input), "v"};
  varnel::url::append_query(copy, std::span(&pair, 1));
  auto const appended = parse_url(copy.href());
  if (!appended || appended->href() != copy.href()) fail("append_query breaks the URL", input, copy.href());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size) {
  std::string_view const input(reinterpret_cast<char const*>(data), size);
  check(parse_url(input), input);
  for (Url const& base : bases()) check(parse_url(input, &base), input);

  auto const pairs = varnel::url::read_query(input);
  if (varnel::url::read_query(varnel::url::serialize_form(pairs)) != pairs) {
    fail("read_query does not read back serialize_form", input, varnel::url::serialize_form(pairs));
  }
  return 0;
}
