#include "url/pattern/tokenizer.h"

#include "base/ascii.h"
#include "base/utf8.h"

namespace varnel::url::pattern {

namespace {

// The length in bytes of the code point at `at` (the input is valid UTF-8).
std::size_t code_point_length(std::string_view input, std::size_t at) { return utf8::decode(input, at).length; }

// https://urlpattern.spec.whatwg.org/#is-a-valid-name-code-point, first code
// point: ID_Start, "$" or "_".
// NOTE: every non-ASCII code point is taken for a possible ID_Start. Names are
// refused anyway, so this only refuses a few patterns with a non-ASCII code
// point right after a ":" separator.
bool may_start_name(char c) { return is_ascii_alpha(c) || c == '$' || c == '_' || static_cast<unsigned char>(c) >= 0x80; }

}  // namespace

// https://urlpattern.spec.whatwg.org/#tokenize
Outcome<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy) {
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

}  // namespace varnel::url::pattern
