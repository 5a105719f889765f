#include "url/url_pattern.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <tuple>
#include <variant>

#include "base/utf8.h"
#include "url/internal.h"
#include "url/url.h"

namespace varnel::url {

namespace {

using Part = UrlPattern::Part;

constexpr std::size_t index_of(Part part) { return static_cast<std::size_t>(part); }

using detail::is_double_dot_segment;
using detail::is_forbidden_domain_code_point;
using detail::is_single_dot_segment;

// The length in bytes of the code point at `at` (the input is valid UTF-8).
std::size_t code_point_length(std::string_view input, std::size_t at) { return utf8::decode(input, at).length; }

// The basic URL parser drops every ASCII tab or newline from its input before
// it starts; the canonicalisers below that run it do the same.
std::string strip_tab_newline(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Tokenizer — https://urlpattern.spec.whatwg.org/#tokenizing

// The token types this subset keeps. The Standard's "open", "close", "name"
// and "regexp" tokens start groups, which are refused as they are met.
enum class TokenType : std::uint8_t { Char, EscapedChar, InvalidChar, OtherModifier, Asterisk, End };

struct Token {
  TokenType type;
  std::size_t index;       // where the token starts in the input
  std::string_view value;  // for an escaped char: the escaped code point
};

// https://urlpattern.spec.whatwg.org/#tokenize-policy
enum class TokenizePolicy : bool { Strict, Lenient };

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point, first code
// point: ID_Start, "$" or "_".
// NOTE: every non-ASCII code point is taken for a possible ID_Start. Names are
// refused anyway, so this only refuses a few patterns with a non-ASCII code
// point right after a ":" separator.
bool may_start_name(char c) { return is_ascii_alpha(c) || c == '$' || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

// https://urlpattern.spec.whatwg.org/#tokenize
Result<std::vector<Token>, std::string> tokenize(std::string_view input, TokenizePolicy policy) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < input.size()) {
    char const c = input[i];
    std::size_t const length = code_point_length(input, i);
    switch (c) {
      case '*':
        tokens.push_back({TokenType::Asterisk, i, input.substr(i, 1)});
        break;
      case '+':
      case '?':
        tokens.push_back({TokenType::OtherModifier, i, input.substr(i, 1)});
        break;
      case '\\': {
        if (i + 1 == input.size()) {
          if (policy == TokenizePolicy::Strict) return Err{std::string("a trailing \"\\\" escapes nothing")};
          tokens.push_back({TokenType::InvalidChar, i, input.substr(i, 1)});
          break;
        }
        std::size_t const escaped = code_point_length(input, i + 1);
        tokens.push_back({TokenType::EscapedChar, i, input.substr(i + 1, escaped)});
        i += 1 + escaped;
        continue;
      }
      case '{':
      case '}':
        return Err{std::string("groups \"{...}\" are not supported")};
      case '(':
        return Err{std::string("regular-expression groups \"(...)\" are not supported")};
      case ':':
        if (i + 1 < input.size() && may_start_name(input[i + 1])) {
          return Err{std::string("named groups \":name\" are not supported")};
        }
        if (policy == TokenizePolicy::Strict) {
          return Err{std::string("a \":\" inside a component must be escaped as \"\\:\"")};
        }
        tokens.push_back({TokenType::InvalidChar, i, input.substr(i, 1)});
        break;
      default:
        tokens.push_back({TokenType::Char, i, input.substr(i, length)});
        i += length;
        continue;
    }
    i += 1;
  }
  tokens.push_back({TokenType::End, input.size(), {}});
  return tokens;
}

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
void append_escaped_pattern(std::string& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        out.push_back('\\');
        break;
      default:
        break;
    }
    out.push_back(c);
  }
}

// ---------------------------------------------------------------------------
// Canonicalisation of literal text — https://urlpattern.spec.whatwg.org/#canon-encoding-callbacks

// Which canonicaliser a component's literal text goes through.
enum class Encoding : std::uint8_t {
  Protocol,
  Userinfo,
  SpecialHostname,
  OpaqueHostname,
  Ipv6Hostname,
  Port,
  Pathname,
  OpaquePathname,
  Search,
  Hash,
};

using Canonical = Result<std::string, std::string>;

// https://urlpattern.spec.whatwg.org/#canonicalize-a-protocol — parses
// value + "://dummy.test" and keeps the scheme.
Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  std::string input = strip_tab_newline(value);
  // The parser trims leading C0 controls and spaces.
  std::size_t start = 0;
  while (start < input.size() && static_cast<unsigned char>(input[start]) <= 0x20) ++start;
  input.erase(0, start);
  // https://url.spec.whatwg.org/#scheme-start-state, #scheme-state
  bool valid = !input.empty() && is_ascii_alpha(input[0]);
  for (char& c : input) {
    valid = valid && (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.');
    c = to_ascii_lower(c);
  }
  if (!valid) return Err{"invalid protocol \"" + std::string(value) + "\""};
  return input;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname, with the
// host parser of special URLs: lower case, IDNA, IPv4 normalised.
// NOTE: the Standard runs the host parser on a URL with no scheme (an opaque
// host), which keeps upper case; like the web engines, a pattern whose
// protocol matches a special scheme gets the special host parser instead, so
// that its literal host compares with the host of the URLs it is tested on.
// Text next to a wildcard is only a fragment of a host name and is not run
// through the host parser as a whole (it may look like part of an IPv4
// address): ASCII fragments are lower-cased and checked for forbidden domain
// code points, other fragments go through domain-to-ASCII.
Canonical canonicalize_special_hostname(std::string_view value, bool fragment) {
  std::string const input = strip_tab_newline(value);
  if (input.empty()) return std::string();
  bool ascii = true;
  for (char c : input) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (fragment && ascii) {
    std::string out;
    out.reserve(input.size());
    for (char c : input) {
      if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return Err{"invalid hostname \"" + std::string(value) + "\""};
      out.push_back(to_ascii_lower(c));
    }
    return out;
  }
  auto host = parse_host(input, HostKind::Special);
  if (!host) return Err{"invalid hostname \"" + std::string(value) + "\": " + std::string(describe(host.error()))};
  if (fragment && !std::holds_alternative<Domain>(host.value())) {
    return Err{"invalid hostname \"" + std::string(value) + "\""};
  }
  return serialize_host(host.value());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-hostname (opaque host).
Canonical canonicalize_opaque_hostname(std::string_view value) {
  std::string const input = strip_tab_newline(value);
  if (input.empty()) return std::string();
  auto host = parse_host(input, HostKind::Opaque);
  if (!host) return Err{"invalid hostname \"" + std::string(value) + "\": " + std::string(describe(host.error()))};
  return serialize_host(host.value());
}

// https://urlpattern.spec.whatwg.org/#canonicalize-an-ipv6-hostname
Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (!is_ascii_hex_digit(c) && c != '[' && c != ']' && c != ':') {
      return Err{"invalid IPv6 hostname \"" + std::string(value) + "\""};
    }
    out.push_back(to_ascii_lower(c));
  }
  return out;
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-port — decimal digits
// only, at most 65535, written without leading zeros.
Canonical canonicalize_port(std::string_view value) {
  std::string const input = strip_tab_newline(value);
  if (input.empty()) return std::string();
  std::uint32_t port = 0;
  for (char c : input) {
    if (!is_ascii_digit(c)) return Err{"invalid port \"" + std::string(value) + "\""};
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    if (port > 65535) return Err{"port \"" + std::string(value) + "\" is out of range"};
  }
  return std::to_string(port);
}

// https://urlpattern.spec.whatwg.org/#canonicalize-a-pathname — runs the path
// start state of the URL parser (on a URL with no scheme), which resolves
// dot segments and percent-encodes with the path percent-encode set.
Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  // 2.–4. Without a leading "/", parse "/-" + value and take the "/-" off.
  bool const leading_slash = value.front() == '/';
  std::string const input = (leading_slash ? std::string() : std::string("/-")) + strip_tab_newline(value);

  // https://url.spec.whatwg.org/#path-start-state then #path-state, with a
  // state override: "?" and "#" are path code points here, not delimiters.
  std::vector<std::string> path;
  std::size_t const first = (!input.empty() && input[0] == '/') ? 1 : 0;
  std::size_t segment_start = first;
  for (std::size_t i = first; i <= input.size(); ++i) {
    bool const at_end = i == input.size();
    if (!at_end && input[i] != '/') continue;
    std::string_view const segment = std::string_view(input).substr(segment_start, i - segment_start);
    if (is_double_dot_segment(segment)) {
      if (!path.empty()) path.pop_back();
      if (at_end) path.emplace_back();
    } else if (is_single_dot_segment(segment)) {
      if (at_end) path.emplace_back();
    } else {
      path.push_back(percent_encode(segment, PercentEncodeSet::Path));
    }
    segment_start = i + 1;
  }

  // https://url.spec.whatwg.org/#url-path-serializer
  std::string result;
  for (std::string const& segment : path) {
    result += '/';
    result += segment;
  }
  if (!leading_slash) result = result.size() >= 2 ? result.substr(2) : std::string();
  return result;
}

Canonical encode(Encoding encoding, std::string_view value, bool fragment) {
  switch (encoding) {
    case Encoding::Protocol:
      return canonicalize_protocol(value);
    case Encoding::Userinfo:
      // https://urlpattern.spec.whatwg.org/#canonicalize-a-username, #canonicalize-a-password
      return percent_encode(value, PercentEncodeSet::Userinfo);
    case Encoding::SpecialHostname:
      return canonicalize_special_hostname(value, fragment);
    case Encoding::OpaqueHostname:
      return canonicalize_opaque_hostname(value);
    case Encoding::Ipv6Hostname:
      return canonicalize_ipv6_hostname(value);
    case Encoding::Port:
      return canonicalize_port(value);
    case Encoding::Pathname:
      return canonicalize_pathname(value);
    case Encoding::OpaquePathname:
      // https://urlpattern.spec.whatwg.org/#canonicalize-an-opaque-pathname
      return percent_encode(strip_tab_newline(value), PercentEncodeSet::C0Control);
    case Encoding::Search:
      // https://urlpattern.spec.whatwg.org/#canonicalize-a-search
      return percent_encode(strip_tab_newline(value), PercentEncodeSet::Query);
    case Encoding::Hash:
      // https://urlpattern.spec.whatwg.org/#canonicalize-a-hash
      return percent_encode(strip_tab_newline(value), PercentEncodeSet::Fragment);
  }
  return std::string();
}

// https://url.spec.whatwg.org/#special-scheme
constexpr std::string_view SPECIAL_SCHEMES[] = {"ftp", "file", "http", "https", "ws", "wss"};

}  // namespace

// ---------------------------------------------------------------------------
// Compiling

struct PatternCompiler {
  using Component = UrlPattern::Component;

  // https://urlpattern.spec.whatwg.org/#compile-a-component, for literal
  // text and full wildcards. `slash_prefix` is the pathname's prefix code
  // point: a "/" right before a "*" is canonicalised on its own, as the
  // Standard's part prefix is.
  static Result<Component, std::string> compile(std::string_view pattern, Encoding encoding, bool slash_prefix) {
    auto tokens = tokenize(pattern, TokenizePolicy::Strict);
    if (!tokens) return Err{tokens.error()};
    std::vector<Token> const& list = tokens.value();

    bool has_wildcard = false;
    for (Token const& t : list) has_wildcard = has_wildcard || t.type == TokenType::Asterisk;

    Component component;
    std::string pending;  // literal text not yet canonicalised
    std::string piece;    // canonical text since the last wildcard
    auto flush = [&]() -> Result<std::monostate, std::string> {
      auto encoded = encode(encoding, pending, has_wildcard);
      if (!encoded) return Err{encoded.error()};
      piece += encoded.value();
      pending.clear();
      return std::monostate{};
    };

    // https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
    for (std::size_t i = 0; i < list.size(); ++i) {
      Token const& token = list[i];
      switch (token.type) {
        case TokenType::Char:
        case TokenType::EscapedChar:
          if (slash_prefix && token.type == TokenType::Char && token.value == "/" &&
              list[i + 1].type == TokenType::Asterisk) {
            if (auto r = flush(); !r) return Err{r.error()};
            pending = "/";
            if (auto r = flush(); !r) return Err{r.error()};
            break;
          }
          pending += token.value;
          break;
        case TokenType::Asterisk: {
          if (auto r = flush(); !r) return Err{r.error()};
          component.pieces.push_back(std::move(piece));
          piece.clear();
          TokenType const next = list[i + 1].type;
          if (next == TokenType::OtherModifier || next == TokenType::Asterisk) {
            return Err{std::string("modifiers (\"?\", \"+\", \"*\" after a wildcard) are not supported")};
          }
          break;
        }
        case TokenType::OtherModifier:
          return Err{"a \"" + std::string(token.value) + "\" inside a component must be escaped"};
        case TokenType::InvalidChar:
          return Err{"invalid character \"" + std::string(token.value) + "\""};
        case TokenType::End:
          break;
      }
    }
    if (auto r = flush(); !r) return Err{r.error()};
    component.pieces.push_back(std::move(piece));
    set_pattern_string(component);
    return component;
  }

  // https://urlpattern.spec.whatwg.org/#generate-a-pattern-string
  static void set_pattern_string(Component& component) {
    component.pattern_string.clear();
    for (std::size_t i = 0; i < component.pieces.size(); ++i) {
      if (i > 0) component.pattern_string += '*';
      append_escaped_pattern(component.pattern_string, component.pieces[i]);
    }
  }

  // https://urlpattern.spec.whatwg.org/#protocol-component-matches-a-special-scheme
  static bool matches_special_scheme(Component const& protocol) {
    for (std::string_view scheme : SPECIAL_SCHEMES) {
      if (protocol.matches(scheme)) return true;
    }
    return false;
  }

  static Result<bool, std::string> protocol_is_special(std::string_view protocol_pattern) {
    auto protocol = compile(protocol_pattern, Encoding::Protocol, false);
    if (!protocol) return Err{protocol.error()};
    return matches_special_scheme(protocol.value());
  }
};

namespace {

// ---------------------------------------------------------------------------
// Constructor-string parser — https://urlpattern.spec.whatwg.org/#constructor-string-parsing

enum class State : std::uint8_t {
  Init,
  Protocol,
  Authority,
  Username,
  Password,
  Hostname,
  Port,
  Pathname,
  Search,
  Hash,
  Done,
};

// The component a state collects (states Init, Authority and Done collect none).
std::optional<Part> part_of(State state) {
  switch (state) {
    case State::Protocol:
      return Part::Protocol;
    case State::Username:
      return Part::Username;
    case State::Password:
      return Part::Password;
    case State::Hostname:
      return Part::Hostname;
    case State::Port:
      return Part::Port;
    case State::Pathname:
      return Part::Pathname;
    case State::Search:
      return Part::Search;
    case State::Hash:
      return Part::Hash;
    default:
      return std::nullopt;
  }
}

using ParsedInit = std::array<std::optional<std::string>, UrlPattern::PART_COUNT>;

class ConstructorStringParser {
 public:
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
  Result<ParsedInit, std::string> parse() {
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        if (state_ == State::Init) {
          // No protocol: the whole string is relative.
          rewind();
          if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else {
            change_state(State::Pathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        if (state_ == State::Authority) {
          rewind_and_set_state(State::Hostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::Done, 0);
        break;
      }
      // (Group open and close tokens are refused by the tokenizer.)
      switch (state_) {
        case State::Init:
          if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
          break;
        case State::Protocol:
          if (is_protocol_suffix()) {
            auto special = PatternCompiler::protocol_is_special(make_component_string());
            if (!special) return Err{special.error()};
            protocol_matches_special_ = special.value();
            State next = State::Pathname;
            std::size_t skip = 1;
            if (next_is_authority_slashes()) {
              next = State::Authority;
              skip = 3;
            } else if (protocol_matches_special_) {
              next = State::Authority;
            }
            change_state(next, skip);
          }
          break;
        case State::Authority:
          if (is_identity_terminator()) {
            rewind_and_set_state(State::Username);
          } else if (is_pathname_start() || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::Hostname);
          }
          break;
        case State::Username:
          if (is_password_prefix()) {
            change_state(State::Password, 1);
          } else if (is_identity_terminator()) {
            change_state(State::Hostname, 1);
          }
          break;
        case State::Password:
          if (is_identity_terminator()) change_state(State::Hostname, 1);
          break;
        case State::Hostname:
          if (is_non_special_char(token_index_, "[")) {
            ++ipv6_bracket_depth_;
          } else if (is_non_special_char(token_index_, "]")) {
            --ipv6_bracket_depth_;
          } else if (is_non_special_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
            change_state(State::Port, 1);
          } else if (is_pathname_start()) {
            change_state(State::Pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Port:
          if (is_pathname_start()) {
            change_state(State::Pathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Pathname:
          if (is_search_prefix()) {
            change_state(State::Search, 1);
          } else if (is_hash_prefix()) {
            change_state(State::Hash, 1);
          }
          break;
        case State::Search:
          if (is_hash_prefix()) change_state(State::Hash, 1);
          break;
        case State::Hash:
        case State::Done:
          break;
      }
      token_index_ += token_increment_;
    }
    // A host name without a port matches only the default port.
    if (result_[index_of(Part::Hostname)] && !result_[index_of(Part::Port)]) {
      result_[index_of(Part::Port)] = std::string();
    }
    return result_;
  }

  [[nodiscard]] bool protocol_matches_special() const { return protocol_matches_special_; }

 private:
  // https://urlpattern.spec.whatwg.org/#change-state
  void change_state(State new_state, std::size_t skip) {
    if (auto part = part_of(state_)) result_[index_of(*part)] = make_component_string();
    if (state_ != State::Init && new_state != State::Done) {
      bool const before_host = state_ == State::Protocol || state_ == State::Authority || state_ == State::Username ||
                               state_ == State::Password;
      bool const before_path = before_host || state_ == State::Hostname || state_ == State::Port;
      bool const before_search = before_path || state_ == State::Pathname;
      if (before_host &&
          (new_state == State::Port || new_state == State::Pathname || new_state == State::Search ||
           new_state == State::Hash) &&
          !result_[index_of(Part::Hostname)]) {
        result_[index_of(Part::Hostname)] = std::string();
      }
      if (before_path && (new_state == State::Search || new_state == State::Hash) &&
          !result_[index_of(Part::Pathname)]) {
        result_[index_of(Part::Pathname)] = protocol_matches_special_ ? "/" : "";
      }
      if (before_search && new_state == State::Hash && !result_[index_of(Part::Search)]) {
        result_[index_of(Part::Search)] = std::string();
      }
    }
    state_ = new_state;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  Token const& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_non_special_char(std::size_t index, std::string_view value) const {
    Token const& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::Char || token.type == TokenType::EscapedChar ||
           token.type == TokenType::InvalidChar;
  }

  bool is_protocol_suffix() const { return is_non_special_char(token_index_, ":"); }
  bool next_is_authority_slashes() const {
    return is_non_special_char(token_index_ + 1, "/") && is_non_special_char(token_index_ + 2, "/");
  }
  bool is_identity_terminator() const { return is_non_special_char(token_index_, "@"); }
  bool is_password_prefix() const { return is_non_special_char(token_index_, ":"); }
  bool is_pathname_start() const { return is_non_special_char(token_index_, "/"); }
  bool is_hash_prefix() const { return is_non_special_char(token_index_, "#"); }

  // https://urlpattern.spec.whatwg.org/#is-a-search-prefix — a "?" right
  // after a wildcard is that wildcard's modifier, not the start of the search.
  bool is_search_prefix() const {
    if (is_non_special_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    return safe_token(token_index_ - 1).type != TokenType::Asterisk;
  }

  // https://urlpattern.spec.whatwg.org/#make-a-component-string
  std::string make_component_string() const {
    std::size_t const start = safe_token(component_start_).index;
    std::size_t const end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  ParsedInit result_;
  State state_ = State::Init;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  int ipv6_bracket_depth_ = 0;
  bool protocol_matches_special_ = false;
};

// https://urlpattern.spec.whatwg.org/#hostname-pattern-is-an-ipv6-address
bool is_ipv6_pattern(std::string_view hostname) {
  if (hostname.size() < 2) return false;
  return hostname[0] == '[' || (hostname[0] == '\\' && hostname[1] == '[');
}

}  // namespace

Result<UrlPattern, std::string> UrlPattern::parse(std::string_view constructor_string) {
  if (!utf8::is_valid(constructor_string)) {
    return Err{std::string("URL pattern is not valid UTF-8")};
  }
  auto tokens = tokenize(constructor_string, TokenizePolicy::Lenient);
  if (!tokens) return Err{tokens.error()};
  ConstructorStringParser parser(constructor_string, std::move(tokens).value());
  auto parsed = parser.parse();
  if (!parsed) return Err{parsed.error()};
  ParsedInit init = std::move(parsed).value();

  // There is no base URL to take a protocol from.
  if (!init[index_of(Part::Protocol)]) {
    return Err{std::string("URL pattern has no protocol, and there is no base URL")};
  }

  // Completion: missing or empty search and hash, and a missing, empty or "/"
  // path, match anything; every other missing component too.
  auto& search = init[index_of(Part::Search)];
  auto& hash = init[index_of(Part::Hash)];
  auto& pathname = init[index_of(Part::Pathname)];
  if (search && search->empty()) search.reset();
  if (hash && hash->empty()) hash.reset();
  if (pathname && (pathname->empty() || *pathname == "/")) pathname.reset();
  for (auto& component : init) {
    if (!component) component = "*";
  }

  UrlPattern pattern;
  auto compile = [&](Part part, Encoding encoding, bool slash_prefix) -> Result<std::monostate, std::string> {
    auto component = PatternCompiler::compile(*init[index_of(part)], encoding, slash_prefix);
    if (!component) return Err{component.error()};
    pattern.components_[index_of(part)] = std::move(component).value();
    return std::monostate{};
  };

  if (auto r = compile(Part::Protocol, Encoding::Protocol, false); !r) return Err{r.error()};
  bool const special = PatternCompiler::matches_special_scheme(pattern.components_[index_of(Part::Protocol)]);

  std::string const& hostname = *init[index_of(Part::Hostname)];
  Encoding const host_encoding = is_ipv6_pattern(hostname) ? Encoding::Ipv6Hostname
                                 : special                 ? Encoding::SpecialHostname
                                                           : Encoding::OpaqueHostname;
  Encoding const path_encoding = special ? Encoding::Pathname : Encoding::OpaquePathname;

  for (auto [part, encoding, slash_prefix] : {
           std::tuple{Part::Username, Encoding::Userinfo, false},
           std::tuple{Part::Password, Encoding::Userinfo, false},
           std::tuple{Part::Hostname, host_encoding, false},
           std::tuple{Part::Port, Encoding::Port, false},
           std::tuple{Part::Pathname, path_encoding, special},
           std::tuple{Part::Search, Encoding::Search, false},
           std::tuple{Part::Hash, Encoding::Hash, false},
       }) {
    if (auto r = compile(part, encoding, slash_prefix); !r) return Err{r.error()};
  }

  // A literal port equal to the literal protocol's default port is written as
  // the URL parser writes it: not at all.
  // NOTE: the Standard compares the pattern text with the default port before
  // canonicalising it; comparing afterwards also catches "0443".
  Component& port = pattern.components_[index_of(Part::Port)];
  Component const& protocol = pattern.components_[index_of(Part::Protocol)];
  if (port.pieces.size() == 1 && protocol.pieces.size() == 1) {
    auto const fallback = default_port(protocol.pieces[0]);
    if (fallback && port.pieces[0] == std::to_string(*fallback)) {
      port.pieces[0].clear();
      PatternCompiler::set_pattern_string(port);
    }
  }
  return pattern;
}

// ---------------------------------------------------------------------------
// Matching — https://urlpattern.spec.whatwg.org/#url-pattern-match

// The Standard matches a regular expression built from the parts; for literal
// text and ".*" wildcards that is the same as: the first piece is a prefix,
// the last piece a suffix, and the pieces between occur in order, each found
// at its leftmost place.
bool UrlPattern::Component::matches(std::string_view text) const {
  if (pieces.size() == 1) return text == pieces[0];
  std::string_view const first = pieces.front();
  std::string_view const last = pieces.back();
  if (pieces.size() == 2 && first.empty() && last.empty()) return true;
  if (text.size() < first.size() + last.size()) return false;
  if (!text.starts_with(first) || !text.ends_with(last)) return false;
  std::size_t pos = first.size();
  std::size_t const end = text.size() - last.size();
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    std::string_view const piece = pieces[i];
    std::size_t const found = text.substr(pos, end - pos).find(piece);
    if (found == std::string_view::npos) return false;
    pos += found + piece.size();
  }
  return true;
}

bool UrlPattern::match(UrlComponents const& c) const {
  // The components most likely to differ go first.
  return components_[index_of(Part::Hostname)].matches(c.hostname) &&
         components_[index_of(Part::Protocol)].matches(c.protocol) &&
         components_[index_of(Part::Port)].matches(c.port) &&
         components_[index_of(Part::Pathname)].matches(c.pathname) &&
         components_[index_of(Part::Username)].matches(c.username) &&
         components_[index_of(Part::Password)].matches(c.password) &&
         components_[index_of(Part::Search)].matches(c.search) &&
         components_[index_of(Part::Hash)].matches(c.hash);
}

bool UrlPattern::test(Url const& url) const {
  // https://urlpattern.spec.whatwg.org/#url-pattern-match, step "input is a
  // URL": the record's components, "" for those it lacks.
  std::string host_text;
  std::string_view hostname;
  if (auto const& host = url.host()) {
    if (auto const* domain = std::get_if<Domain>(&*host)) {
      hostname = domain->value;
    } else {
      host_text = serialize_host(*host);
      hostname = host_text;
    }
  }
  char port_text[8];
  std::string_view port;
  if (auto const number = url.port()) {
    auto const [end, ec] = std::to_chars(port_text, port_text + sizeof port_text, *number);
    if (ec == std::errc()) port = std::string_view(port_text, static_cast<std::size_t>(end - port_text));
  }
  auto const& query = url.query();
  auto const& fragment = url.fragment();
  return match(UrlComponents{
      .protocol = url.scheme(),
      .username = url.username(),
      .password = url.password(),
      .hostname = hostname,
      .port = port,
      .pathname = url.pathname(),
      .search = query ? std::string_view(*query) : std::string_view(),
      .hash = fragment ? std::string_view(*fragment) : std::string_view(),
  });
}

}  // namespace varnel::url
