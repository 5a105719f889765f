/*
 * Parses a version string by cutting off build metadata at the first '+', then the pre-release
 * part at the first '-' of what remains, and then reading exactly three dot-separated numbers from
 * the rest. Because '+' is split first, a '-' inside build metadata stays in the build part. Each
 * number must be digits with no leading zero and must fit in 64 bits. The pre-release and build
 * parts are checked as dot-separated identifiers and stored as their text unchanged. The first
 * problem found is returned as an Err naming the part.
 */
#include "config/semver.h"

#include <charconv>
#include <vector>

#include "base/ascii.h"

namespace varnel::config {

namespace {

bool is_identifier_char(char c) { return is_ascii_alphanumeric(c) || c == '-'; }

// A numeric identifier: digits, no leading zero unless it is "0".
Outcome<std::uint64_t> parse_number(std::string_view part, char const* what) {
  if (part.empty()) return Err{std::string("empty ") + what + " version"};
  for (char c : part)
    if (!is_ascii_digit(c)) return Err{std::string("invalid character in ") + what + " version"};
  // "0" passes, while "01" or "007" is refused.
  if (part.size() > 1 && part[0] == '0') return Err{std::string("leading zero in ") + what + " version"};
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
  // from_chars reports out of range past 2^64-1, so "18446744073709551616" ends up here.
  if (ec != std::errc{} || end != part.data() + part.size()) return Err{std::string(what) + " version too large"};
  return value;
}

// Whether numeric identifiers may have leading zeros: not in the pre-release
// part, where they are compared as numbers; in build metadata they may.
enum class LeadingZeros : bool { Refused, Allowed };

// Dot-separated identifiers of [0-9A-Za-z-].
Outcome<std::string> parse_identifiers(std::string_view text, LeadingZeros leading_zeros, char const* what) {
  std::size_t start = 0;
  while (true) {
    std::size_t const dot = text.find('.', start);
    // With no further dot, npos takes the rest of the text as the last identifier.
    std::string_view const id = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // Catches an empty part ("1.0.0-"), doubled dots ("a..b") and a trailing dot.
    if (id.empty()) return Err{std::string("empty identifier in ") + what};
    bool all_digits = true;
    for (char c : id) {
      if (!is_identifier_char(c)) return Err{std::string("invalid character in ") + what};
      all_digits = all_digits && is_ascii_digit(c);
    }
    // Only an identifier made wholly of digits is numeric, so "01" is refused here but "0a"
    // passes.
    if (leading_zeros == LeadingZeros::Refused && all_digits && id.size() > 1 && id[0] == '0')
      return Err{std::string("leading zero in ") + what};
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return std::string(text);
}

}  // namespace

Outcome<shell::SemanticVersion> parse_semver(std::string_view text) {
  shell::SemanticVersion version;
  std::string_view core = text;
  std::string_view build;
  std::string_view pre;
  bool has_build = false;
  bool has_pre = false;
  if (auto plus = core.find('+'); plus != core.npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    has_build = true;
  }
  if (auto dash = core.find('-'); dash != core.npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    has_pre = true;
  }
  std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
  char const* const names[] = {"major", "minor", "patch"};
  std::size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    std::size_t const dot = core.find('.', start);
    if ((i < 2) != (dot != core.npos)) return Err{std::string("expected MAJOR.MINOR.PATCH in \"") + std::string(text) + "\""};
    std::string_view const part = core.substr(start, dot == core.npos ? core.npos : dot - start);
    auto number = parse_number(part, names[i]);
    if (!number) return Err{number.error()};
    *fields[i] = number.value();
    // After patch, dot is npos, so start wraps to 0, but the loop ends without reading it.
    start = dot + 1;
  }
  if (has_pre) {
    auto ids = parse_identifiers(pre, LeadingZeros::Refused, "pre-release");
    if (!ids) return Err{ids.error()};
    version.pre_release = ids.value();
  }
  if (has_build) {
    auto ids = parse_identifiers(build, LeadingZeros::Allowed, "build metadata");
    if (!ids) return Err{ids.error()};
    version.build = ids.value();
  }
  return version;
}

}  // namespace varnel::config
