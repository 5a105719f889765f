// Host parsing and serialisation — https://url.spec.whatwg.org/#hosts-(domains-and-ip-addresses)

#include <unicode/uidna.h>
#include <unicode/utypes.h>

#include <array>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "base/abort.h"
#include "base/utf8.h"
#include "url/internal.h"
#include "url/url.h"

namespace varnel::url {

namespace {

using detail::is_forbidden_domain_code_point;
using detail::is_forbidden_host_code_point;

inline constexpr std::array<bool, 256> FORBIDDEN_DOMAIN_CODE_POINT = [] {
  std::array<bool, 256> table{};
  for (unsigned c = 0; c < 256; ++c) table[c] = is_forbidden_domain_code_point(static_cast<unsigned char>(c));
  return table;
}();

// ---------------------------------------------------------------------------
// IPv4

struct Ipv4Number {
  std::uint64_t value;  // saturates above 2^32: anything that large fails anyway
};

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<Ipv4Number> parse_ipv4_number(std::string_view input) {
  // 1. If input is the empty string, then return failure.
  if (input.empty()) return std::nullopt;
  // 3. Let R be 10.
  unsigned radix = 10;
  // 4. If input contains at least two code points and the first two code
  //    points are either "0X" or "0x", then: remove them and set R to 16.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    // 5. Otherwise, if input contains at least two code points and the first
    //    code point is U+0030 (0), then: remove it and set R to 8.
    input.remove_prefix(1);
    radix = 8;
  }
  // 6. If input is the empty string, then return (0, true).
  if (input.empty()) return Ipv4Number{0};
  // 7. If input contains a code point that is not a radix-R digit, then return failure.
  // 8. Let output be the mathematical integer value that is represented by
  //    input in radix-R notation.
  constexpr std::uint64_t SATURATED = std::uint64_t{1} << 40;
  std::uint64_t output = 0;
  for (char ch : input) {
    auto const c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (radix == 16) {
      if (!is_ascii_hex_digit(c)) return std::nullopt;
      digit = hex_value(c);
    } else {
      if (!is_ascii_digit(c) || (radix == 8 && c > '7')) return std::nullopt;
      digit = static_cast<unsigned>(c - '0');
    }
    output = output * radix + digit;
    if (output > SATURATED) output = SATURATED;
  }
  // 9. Return (output, validationError).
  return Ipv4Number{output};
}

// https://url.spec.whatwg.org/#ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string, then: if parts's size
  //    is 1, return false; remove the last item from parts.
  if (!input.empty() && input.back() == '.') {
    if (input.size() == 1) return false;
    input.remove_suffix(1);
  }
  // 3. Let last be the last item in parts.
  std::size_t const dot = input.rfind('.');
  std::string_view const last = dot == std::string_view::npos ? input : input.substr(dot + 1);
  // 4. If last is non-empty and contains only ASCII digits, then return true.
  if (!last.empty()) {
    bool all_digits = true;
    for (char c : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(c));
    if (all_digits) return true;
  }
  // 5. If parsing last as an IPv4 number does not return failure, then return true.
  // 6. Return false.
  return parse_ipv4_number(last).has_value();
}

// https://url.spec.whatwg.org/#concept-ipv4-parser
Result<Host, UrlError> parse_ipv4(std::string_view input) {
  // 1. Let parts be the result of strictly splitting input on U+002E (.).
  // 2. If the last item in parts is the empty string: if parts's size is
  //    greater than 1, then remove the last item from parts.
  if (!input.empty() && input.back() == '.' && input.size() > 1) input.remove_suffix(1);
  std::uint64_t numbers[4] = {};
  std::size_t count = 0;
  std::size_t begin = 0;
  while (true) {
    std::size_t const dot = input.find('.', begin);
    std::string_view const part = input.substr(begin, dot == std::string_view::npos ? std::string_view::npos : dot - begin);
    // 3. If parts's size is greater than 4, IPv4-too-many-parts validation
    //    error, return failure.
    if (count == 4) return Err{UrlError::Ipv4TooManyParts};
    // 5.1. Let result be the result of parsing part.
    // 5.2. If result is failure, IPv4-non-numeric-part validation error, return failure.
    auto const result = parse_ipv4_number(part);
    if (!result) return Err{UrlError::Ipv4NonNumericPart};
    // 5.4. Append result[0] to numbers.
    numbers[count++] = result->value;
    if (dot == std::string_view::npos) break;
    begin = dot + 1;
  }
  // 7. If any but the last item in numbers is greater than 255, then
  //    IPv4-out-of-range-part validation error, return failure.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return Err{UrlError::Ipv4OutOfRangePart};
  }
  // 8. If the last item in numbers is greater than or equal to
  //    256^(5 − numbers's size), then return failure.
  if (numbers[count - 1] >= (std::uint64_t{1} << (8 * (5 - count)))) return Err{UrlError::Ipv4OutOfRangePart};
  // 9. Let ipv4 be the last item in numbers.
  // 10. Remove the last item from numbers.
  std::uint64_t ipv4 = numbers[count - 1];
  // 11.-12. For each n of numbers: increment ipv4 by n × 256^(3 − counter).
  for (std::size_t counter = 0; counter + 1 < count; ++counter) {
    ipv4 += numbers[counter] << (8 * (3 - counter));
  }
  // 13. Return ipv4.
  return Host{Ipv4{static_cast<std::uint32_t>(ipv4)}};
}

// ---------------------------------------------------------------------------
// IPv6

// https://url.spec.whatwg.org/#concept-ipv6-parser
Result<Host, UrlError> parse_ipv6(std::string_view input) {
  // 1. Let address be a new IPv6 address whose IPv6 pieces are all 0.
  Ipv6 address;
  auto& pieces = address.pieces;
  // 2. Let pieceIndex be 0.
  std::size_t piece_index = 0;
  // 3. Let compress be null.
  std::optional<std::size_t> compress;
  // 4. Let pointer be a pointer for input.
  std::size_t pointer = 0;
  auto const size = input.size();
  auto at = [&](std::size_t i) -> int { return i < size ? static_cast<unsigned char>(input[i]) : -1; };
  // 5. If c is U+003A (:), then:
  if (at(pointer) == ':') {
    // 5.1. If remaining does not start with U+003A (:), IPv6-invalid-compression
    //      validation error, return failure.
    if (at(pointer + 1) != ':') return Err{UrlError::Ipv6InvalidCompression};
    // 5.2. Increase pointer by 2.
    pointer += 2;
    // 5.3. Increase pieceIndex by 1 and then set compress to pieceIndex.
    compress = ++piece_index;
  }
  // 6. While c is not the EOF code point:
  while (at(pointer) != -1) {
    // 6.1. If pieceIndex is 8, IPv6-too-many-pieces validation error, return failure.
    if (piece_index == 8) return Err{UrlError::Ipv6TooManyPieces};
    // 6.2. If c is U+003A (:), then:
    if (at(pointer) == ':') {
      // 6.2.1. If compress is non-null, IPv6-multiple-compression validation
      //        error, return failure.
      if (compress) return Err{UrlError::Ipv6MultipleCompression};
      // 6.2.2. Increase pointer and pieceIndex by 1, set compress to pieceIndex,
      //        and then continue.
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    // 6.3. Let value and length be 0.
    unsigned value = 0;
    std::size_t length = 0;
    // 6.4. While length is less than 4 and c is an ASCII hex digit, set value
    //      to value × 0x10 + c interpreted as hexadecimal number, and increase
    //      pointer and length by 1.
    while (length < 4 && at(pointer) != -1 && is_ascii_hex_digit(static_cast<unsigned char>(at(pointer)))) {
      value = value * 0x10 + hex_value(static_cast<unsigned char>(at(pointer)));
      ++pointer;
      ++length;
    }
    // 6.5. If c is U+002E (.), then:
    if (at(pointer) == '.') {
      // 6.5.1. If length is 0, IPv4-in-IPv6-invalid-code-point validation
      //        error, return failure.
      if (length == 0) return Err{UrlError::Ipv4InIpv6InvalidCodePoint};
      // 6.5.2. Decrease pointer by length.
      pointer -= length;
      // 6.5.3. If pieceIndex is greater than 6, IPv4-in-IPv6-too-many-pieces
      //        validation error, return failure.
      if (piece_index > 6) return Err{UrlError::Ipv4InIpv6TooManyPieces};
      // 6.5.4. Let numbersSeen be 0.
      unsigned numbers_seen = 0;
      // 6.5.5. While c is not the EOF code point:
      while (at(pointer) != -1) {
        // 6.5.5.1. Let ipv4Piece be null.
        std::optional<unsigned> ipv4_piece;
        // 6.5.5.2. If numbersSeen is greater than 0, then: if c is U+002E (.)
        //          and numbersSeen is less than 4, increase pointer by 1;
        //          otherwise, IPv4-in-IPv6-invalid-code-point validation error,
        //          return failure.
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return Err{UrlError::Ipv4InIpv6InvalidCodePoint};
          }
        }
        // 6.5.5.3. If c is not an ASCII digit, IPv4-in-IPv6-invalid-code-point
        //          validation error, return failure.
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
          return Err{UrlError::Ipv4InIpv6InvalidCodePoint};
        }
        // 6.5.5.4. While c is an ASCII digit:
        while (at(pointer) != -1 && is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
          // 6.5.5.4.1. Let number be c interpreted as decimal number.
          auto const number = static_cast<unsigned>(at(pointer) - '0');
          // 6.5.5.4.2. If ipv4Piece is null, set it to number; otherwise, if
          //            ipv4Piece is 0, IPv4-in-IPv6-invalid-code-point
          //            validation error, return failure; otherwise, set
          //            ipv4Piece to ipv4Piece × 10 + number.
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return Err{UrlError::Ipv4InIpv6InvalidCodePoint};
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          // 6.5.5.4.3. If ipv4Piece is greater than 255,
          //            IPv4-in-IPv6-out-of-range-part validation error, return failure.
          if (*ipv4_piece > 255) return Err{UrlError::Ipv4InIpv6OutOfRangePart};
          // 6.5.5.4.4. Increase pointer by 1.
          ++pointer;
        }
        // 6.5.5.5. Set address[pieceIndex] to address[pieceIndex] × 0x100 + ipv4Piece.
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100U + *ipv4_piece);
        // 6.5.5.6. Increase numbersSeen by 1.
        ++numbers_seen;
        // 6.5.5.7. If numbersSeen is 2 or 4, then increase pieceIndex by 1.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      // 6.5.6. If numbersSeen is not 4, IPv4-in-IPv6-too-few-parts validation
      //        error, return failure.
      if (numbers_seen != 4) return Err{UrlError::Ipv4InIpv6TooFewParts};
      // 6.5.7. Break.
      break;
    }
    if (at(pointer) == ':') {
      // 6.6. Otherwise, if c is U+003A (:): increase pointer by 1; if c is the
      //      EOF code point, IPv6-invalid-code-point validation error, return failure.
      ++pointer;
      if (at(pointer) == -1) return Err{UrlError::Ipv6InvalidCodePoint};
    } else if (at(pointer) != -1) {
      // 6.7. Otherwise, if c is not the EOF code point, IPv6-invalid-code-point
      //      validation error, return failure.
      return Err{UrlError::Ipv6InvalidCodePoint};
    }
    // 6.8. Set address[pieceIndex] to value.
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    // 6.9. Increase pieceIndex by 1.
    ++piece_index;
  }
  if (compress) {
    // 7. If compress is non-null, then:
    // 7.1. Let swaps be pieceIndex − compress.
    std::size_t swaps = piece_index - *compress;
    // 7.2. Set pieceIndex to 7.
    piece_index = 7;
    // 7.3. While pieceIndex is not 0 and swaps is greater than 0, swap
    //      address[pieceIndex] with address[compress + swaps − 1], and then
    //      decrease both pieceIndex and swaps by 1.
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    // 8. Otherwise, if compress is null and pieceIndex is not 8,
    //    IPv6-too-few-pieces validation error, return failure.
    return Err{UrlError::Ipv6TooFewPieces};
  }
  // 9. Return address.
  return Host{address};
}

// ---------------------------------------------------------------------------
// Opaque hosts and domains

// https://url.spec.whatwg.org/#concept-opaque-host-parser
Result<Host, UrlError> parse_opaque_host(std::string_view input) {
  // 1. If input contains a forbidden host code point, host-invalid-code-point
  //    validation error, return failure.
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return Err{UrlError::HostInvalidCodePoint};
  }
  // 2.-3. (validation errors only)
  // 4. Return the result of running UTF-8 percent-encode on input using the C0
  //    control percent-encode set.
  if (input.empty()) return Host{Empty{}};
  return Host{Opaque{percent_encode(input, PercentEncodeSet::C0Control)}};
}

// The UTS #46 processor with the URL Standard's options. ICU's UTS46 objects
// are immutable once made and safe to share between threads.
UIDNA const* uts46() {
  static UIDNA const* const instance = [] {
    UErrorCode status = U_ZERO_ERROR;
    // CheckHyphens=false and VerifyDnsLength=false have no ICU option: ICU
    // always checks those and we ignore what it reports (see domain_to_ascii).
    // UseSTD3ASCIIRules=false is ICU's default; Transitional=false is
    // UIDNA_NONTRANSITIONAL_TO_ASCII.
    UIDNA* idna = uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII, &status);
    if (U_FAILURE(status) || idna == nullptr) {
      abort_with("url: cannot open the ICU UTS #46 processor", u_errorName(status));
    }
    return idna;
  }();
  return instance;
}

// UTS #46 ToASCII (https://www.unicode.org/reports/tr46/#ToASCII) through ICU,
// with the URL Standard's options; nothing when it reports an error.
std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  // NOTE: ICU takes 32-bit lengths; a longer domain is refused.
  if (domain.size() > static_cast<std::size_t>(INT32_MAX / 8)) return std::nullopt;
  std::string result(domain.size() * 4 + 64, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  auto const input_length = static_cast<std::int32_t>(domain.size());
  std::int32_t length = uidna_nameToASCII_UTF8(uts46(), domain.data(), input_length, result.data(),
                                               static_cast<std::int32_t>(result.size()), &info, &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    status = U_ZERO_ERROR;
    info = UIDNA_INFO_INITIALIZER;
    result.resize(static_cast<std::size_t>(length));
    length = uidna_nameToASCII_UTF8(uts46(), domain.data(), input_length, result.data(),
                                    static_cast<std::int32_t>(result.size()), &info, &status);
  }
  // ICU reports what CheckHyphens=true and VerifyDnsLength=true would refuse;
  // with both off these are not errors.
  constexpr std::uint32_t IGNORED_IDNA_ERRORS = UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG | UIDNA_ERROR_LEADING_HYPHEN |
                                     UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(status) || (info.errors & ~IGNORED_IDNA_ERRORS) != 0) return std::nullopt;
  result.resize(static_cast<std::size_t>(length));
  return result;
}

// https://url.spec.whatwg.org/#concept-domain-to-ascii with beStrict false.
Result<std::string, UrlError> domain_to_ascii(std::string_view domain) {
  std::string result;
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    // NOTE: for an ASCII domain, UTS #46 ToASCII with these options changes
    // nothing but the case (Punycode labels are not checked, CheckHyphens and
    // VerifyDnsLength are off, and with UseSTD3ASCIIRules off every ASCII code
    // point is valid or mapped to its lower case), so ICU is skipped.
    result.resize(domain.size());
    for (std::size_t i = 0; i < domain.size(); ++i) result[i] = to_ascii_lower(domain[i]);
  } else {
    // 1. Let result be the result of running UTS #46's ToASCII with domain_name
    //    set to domain, CheckHyphens false, CheckBidi true, CheckJoiners true,
    //    UseSTD3ASCIIRules false, Transitional_Processing false,
    //    VerifyDnsLength false and IgnoreInvalidPunycode false.
    auto uts46_result = uts46_to_ascii(domain);
    // 2. If result is a failure value, domain-to-ASCII validation error, return failure.
    if (!uts46_result) return Err{UrlError::DomainToAscii};
    result = std::move(*uts46_result);
  }
  // 3.1. If result is the empty string, domain-to-ASCII validation error, return failure.
  if (result.empty()) return Err{UrlError::DomainToAscii};
  // 3.2. If result contains a forbidden domain code point,
  //      domain-invalid-code-point validation error, return failure.
  for (char c : result) {
    if (FORBIDDEN_DOMAIN_CODE_POINT[static_cast<unsigned char>(c)]) return Err{UrlError::DomainInvalidCodePoint};
  }
  // 5. Return result.
  return result;
}

}  // namespace

// https://url.spec.whatwg.org/#concept-host-parser (isOpaque is kind == HostKind::Opaque)
Result<Host, UrlError> parse_host(std::string_view input, HostKind kind) {
  // 1. If input starts with U+005B ([), then:
  if (!input.empty() && input.front() == '[') {
    // 1.1. If input does not end with U+005D (]), IPv6-unclosed validation
    //      error, return failure.
    if (input.size() < 2 || input.back() != ']') return Err{UrlError::Ipv6Unclosed};
    // 1.2. Return the result of IPv6 parsing input with its leading U+005B ([)
    //      and trailing U+005D (]) removed.
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  // 2. If isOpaque is true, then return the result of opaque-host parsing input.
  if (kind == HostKind::Opaque) return parse_opaque_host(input);
  // 3. Assert: input is not the empty string.
  // 4. Let domain be the result of running UTF-8 decode without BOM on the
  //    percent-decoding of input.
  std::string decoded;
  std::string_view domain = input;  // the input itself when it holds no "%"
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    if (!utf8::is_valid(decoded)) decoded = utf8_decode_without_bom(decoded);
    domain = decoded;
  }
  // 5. Let asciiDomain be the result of running domain to ASCII with domain and false.
  // 6. If asciiDomain is failure, then return failure.
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return Err{ascii_domain.error()};
  // 7. If asciiDomain ends in a number, then return the result of IPv4 parsing asciiDomain.
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  // 8. Return asciiDomain.
  return Host{Domain{std::move(*ascii_domain)}};
}

namespace {

// https://url.spec.whatwg.org/#concept-ipv4-serializer
void append_ipv4(std::string& output, std::uint32_t address) {
  char text[16];
  int const length = std::snprintf(text, sizeof text, "%u.%u.%u.%u", address >> 24, (address >> 16) & 0xFF,
                                   (address >> 8) & 0xFF, address & 0xFF);
  output.append(text, static_cast<std::size_t>(length));
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer
void append_ipv6(std::string& output, Ipv6 const& address) {
  auto const& pieces = address.pieces;
  // 2. Let compress be an index to the first IPv6 piece in the first longest
  //    sequences of address's IPv6 pieces that are 0. If there is no sequence
  //    of address's IPv6 pieces that are 0 that is longer than 1, then set
  //    compress to null.
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  // 3. Let ignore0 be false.
  bool ignore0 = false;
  // 4. For each pieceIndex in the range 0 to 7, inclusive:
  for (std::size_t piece_index = 0; piece_index < 8; ++piece_index) {
    // 4.1. If ignore0 is true and address[pieceIndex] is 0, then continue.
    // 4.2. Otherwise, if ignore0 is true, set ignore0 to false.
    if (ignore0 && pieces[piece_index] == 0) continue;
    ignore0 = false;
    // 4.3. If compress is pieceIndex, then: append "::" if pieceIndex is 0,
    //      ":" otherwise; set ignore0 to true and continue.
    if (compress == piece_index) {
      output.append(piece_index == 0 ? "::" : ":");
      ignore0 = true;
      continue;
    }
    // 4.4. Append address[pieceIndex], represented as the shortest possible
    //      lowercase hexadecimal number, to output.
    char text[8];
    int const length = std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(pieces[piece_index]));
    output.append(text, static_cast<std::size_t>(length));
    // 4.5. If pieceIndex is not 7, then append U+003A (:) to output.
    if (piece_index != 7) output.push_back(':');
  }
}

}  // namespace

namespace detail {

// https://url.spec.whatwg.org/#concept-host-serializer, appending to `output`.
void append_serialized_host(std::string& output, Host const& host) {
  struct Visitor {
    std::string& out;
    // 1. If host is an IPv4 address, return the result of running the IPv4
    //    serializer on host.
    void operator()(Ipv4 const& h) const { append_ipv4(out, h.address); }
    // 2. Otherwise, if host is an IPv6 address, return U+005B ([), followed by
    //    the result of running the IPv6 serializer on host, followed by U+005D (]).
    void operator()(Ipv6 const& h) const {
      out.push_back('[');
      append_ipv6(out, h);
      out.push_back(']');
    }
    // 3. Otherwise, host is a domain, opaque host, or empty host, return host.
    void operator()(Domain const& h) const { out.append(h.value); }
    void operator()(Opaque const& h) const { out.append(h.value); }
    void operator()(Empty const&) const {}
  };
  std::visit(Visitor{output}, host);
}

}  // namespace detail

std::string serialize_host(Host const& host) {
  std::string output;
  detail::append_serialized_host(output, host);
  return output;
}

}  // namespace varnel::url
