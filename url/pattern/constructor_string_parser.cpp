/*
 * Splits a constructor string into component strings with a state machine over lenient tokens.
 * Each state scans forward to a delimiter token; change_state then stores the text from the
 * component's first token up to that token and starts the next component. Some states only look
 * ahead and then rewind to the component's start in another state: Init rewinds into Protocol once
 * a ":" appears, and Authority rewinds into Username or Hostname. token_index_, component_start_
 * and token_increment_ are shared by every step, and change_state and rewind set the increment to
 * 0 so the loop's step skips no token.
 */
#include "url/pattern/constructor_string_parser.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "url/pattern/tokenizer.h"

namespace varnel::url::pattern {

namespace {

// Whether the protocol component compiled from `protocol_pattern` matches a
// special scheme (the parser then expects an authority and a "/" path).
Outcome<bool> protocol_is_special(std::string_view protocol_pattern) {
  // The protocol text is compiled as a Literal component, and a compile error fails the whole
  // parse.
  auto protocol = Component::compile(protocol_pattern, Encoding::Protocol, SlashBeforeWildcard::Literal);
  if (!protocol) return Err{protocol.error()};
  return protocol.value().matches_special_scheme();
}

// https://urlpattern.spec.whatwg.org/#constructor-string-parser-state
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

class ConstructorStringParser {
 public:
  // Token indexes are byte offsets into `input`, which is kept only as a view, so it must outlive
  // the parser.
  ConstructorStringParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  // https://urlpattern.spec.whatwg.org/#parse-a-constructor-string
  Outcome<ParsedInit> parse() {
    while (token_index_ < tokens_.size()) {
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::End) {
        // Reaching End while still in Init means no ":" was seen, so the string is relative: it is
        // reread from token 0 as a hash, a search or a pathname by its first token, e.g. "?q" is a
        // search and "/x" a pathname.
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
        // Every other state ends here, storing its text up to End.
        change_state(State::Done, 0);
        break;
      }
      // (Group open and close tokens are refused by the tokenizer.)
      switch (state_) {
        case State::Init:
          // On ":" from Init, rewind to token 0 so that Protocol collects the text before it.
          if (is_protocol_suffix()) rewind_and_set_state(State::Protocol);
          break;
        case State::Protocol:
          if (is_protocol_suffix()) {
            auto special = protocol_is_special(make_component_string());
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
          // Authority only looks ahead: an "@" first means the text holds a user name, while "/",
          // "?" or "#" first means it is all host; either way scanning restarts at the authority's
          // first token.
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
          // Bracket depth keeps the ":" inside "[::1]" from starting a port.
          if (is_non_special_char(token_index_, "[")) {
            ++ipv6_bracket_depth_;
          } else if (is_non_special_char(token_index_, "]")) {
            --ipv6_bracket_depth_;
          } else if (is_non_special_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
            change_state(State::Port, 1);
          } else {
            leave_authority_at_delimiter();
          }
          break;
        case State::Port:
          leave_authority_at_delimiter();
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
    // Skipped delimiter tokens such as ":" or "://" belong to neither component, and the increment
    // of 0 keeps the loop from stepping past the new component's first token.
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  // The host name and port states end where the pathname ("/"), the search
  // ("?") or the hash ("#") starts.
  void leave_authority_at_delimiter() {
    if (is_pathname_start()) {
      change_state(State::Pathname, 0);
    } else if (is_search_prefix()) {
      change_state(State::Search, 1);
    } else if (is_hash_prefix()) {
      change_state(State::Hash, 1);
    }
  }

  // https://urlpattern.spec.whatwg.org/#rewind
  void rewind() {
    // state_ is left as it is, so the caller picks the state to rescan in.
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State state) {
    rewind();
    state_ = state;
  }

  // https://urlpattern.spec.whatwg.org/#get-a-safe-token
  Token const& safe_token(std::size_t index) const {
    // Any index past the end gives the End token, which is always last, so lookahead such as
    // token_index_ + 2 stays in range.
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // https://urlpattern.spec.whatwg.org/#is-a-non-special-pattern-char
  bool is_non_special_char(std::size_t index, std::string_view value) const {
    Token const& token = safe_token(index);
    if (token.value != value) return false;
    // InvalidChar counts because the lenient tokenizer makes a bare ":" an InvalidChar, so
    // "https:" still ends the protocol.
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
  // Every component starts absent; only change_state and the end of parse fill them.
  ParsedInit result_;
  State state_ = State::Init;
  // The token where the current component's text begins.
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  // 1 steps to the next token; 0 after change_state or rewind, which set token_index_ themselves.
  std::size_t token_increment_ = 1;
  int ipv6_bracket_depth_ = 0;
  // Set when the protocol ends; sends a protocol without "//" to Authority and makes a skipped
  // pathname "/" instead of "".
  bool protocol_matches_special_ = false;
};

}  // namespace

Outcome<ParsedInit> parse_constructor_string(std::string_view input) {
  // Lenient tokenizing turns a bare ":" or a trailing "\" into an InvalidChar token rather than an
  // error.
  auto tokens = tokenize(input, TokenizePolicy::Lenient);
  if (!tokens) return Err{tokens.error()};
  return ConstructorStringParser(input, std::move(tokens).value()).parse();
}

}  // namespace varnel::url::pattern
