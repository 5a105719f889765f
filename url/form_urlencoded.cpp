// application/x-www-form-urlencoded — https://url.spec.whatwg.org/#application/x-www-form-urlencoded

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "url/url.h"

namespace varnel::url {

// https://url.spec.whatwg.org/#concept-urlencoded-parser
QueryPairs read_query(std::string_view input) {
  // 3. Let output be an initially empty list of name-value tuples.
  QueryPairs output;
  // 1. Let sequences be the result of splitting input on 0x26 (&).
  // 2. For each byte sequence bytes in sequences:
  std::size_t begin = 0;
  while (begin <= input.size()) {
    std::size_t end = input.find('&', begin);
    if (end == std::string_view::npos) end = input.size();
    std::string_view const bytes = input.substr(begin, end - begin);
    begin = end + 1;
    // 2.1. If bytes is the empty byte sequence, then continue.
    if (bytes.empty()) continue;
    // 2.2. If bytes contains a 0x3D (=), then let name be the bytes from the
    //      start of bytes up to but excluding its first 0x3D (=), and let value
    //      be the bytes, if any, after the first 0x3D (=) up to the end of
    //      bytes. If 0x3D (=) is the first byte, then name will be the empty
    //      byte sequence. If it is the last, then value will be the empty byte
    //      sequence.
    // 2.3. Otherwise, let name have the value of bytes and let value be the
    //      empty byte sequence.
    std::size_t const equals = bytes.find('=');
    std::string name(bytes.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view{} : bytes.substr(equals + 1));
    // 2.4. Replace any 0x2B (+) in name and value with 0x20 (SP).
    std::replace(name.begin(), name.end(), '+', ' ');
    std::replace(value.begin(), value.end(), '+', ' ');
    // 2.5. Let nameString and valueString be the result of running UTF-8
    //      decode without BOM on the percent-decoding of name and value, respectively.
    // 2.6. Append (nameString, valueString) to output.
    output.emplace_back(utf8_decode_without_bom(percent_decode(name)), utf8_decode_without_bom(percent_decode(value)));
  }
  return output;
}

// https://url.spec.whatwg.org/#concept-urlencoded-serializer (UTF-8)
std::string serialize_form(std::span<std::pair<std::string, std::string> const> pairs) {
  // 2. Let output be the empty string.
  std::string output;
  // 3. For each tuple of tuples:
  for (auto const& [name, value] : pairs) {
    // 3.4. If output is not the empty string, then append U+0026 (&) to output.
    if (!output.empty()) output.push_back('&');
    // 3.2. Let name be the result of running percent-encode after encoding
    //      with encoding, tuple's name, the application/x-www-form-urlencoded
    //      percent-encode set, and true.
    append_percent_encoded(output, name, PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
    // 3.5. Append name, followed by U+003D (=), followed by value, to output.
    output.push_back('=');
    append_percent_encoded(output, value, PercentEncodeSet::FormUrlencoded, SpaceAsPlus::Yes);
  }
  // 4. Return output.
  return output;
}

// https://url.spec.whatwg.org/#dom-urlsearchparams-append and
// https://url.spec.whatwg.org/#concept-urlsearchparams-update
void append_query(Url& url, std::span<std::pair<std::string, std::string> const> pairs) {
  // The URLSearchParams object's list, as its URL's query initialises it.
  QueryPairs list = url.query() ? read_query(*url.query()) : QueryPairs{};
  // append: append a new name-value pair to this's list.
  list.insert(list.end(), pairs.begin(), pairs.end());
  // update:
  // 2. Let serializedQuery be the serialization of query's list.
  std::string serialized_query = serialize_form(list);
  // 3. If serializedQuery is the empty string, then set serializedQuery to null.
  // 4. Set query's URL object's URL's query to serializedQuery.
  if (serialized_query.empty()) {
    url.set_query(std::nullopt);
  } else {
    url.set_query(std::move(serialized_query));
  }
}

}  // namespace varnel::url
