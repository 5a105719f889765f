#pragma once
// URL Pattern tokenizer (https://urlpattern.spec.whatwg.org/#tokenizing): a
// pattern string as tokens for the constructor-string parser and the
// component compiler. Internal to the url layer.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace varnel::url::pattern {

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

// https://urlpattern.spec.whatwg.org/#tokenize: the tokens of `input` (valid
// UTF-8), ending with an End token; groups and names are refused with an
// error naming them, and so is what the Strict policy does not let pass.
[[nodiscard]] Outcome<std::vector<Token>> tokenize(std::string_view input, TokenizePolicy policy);

}  // namespace varnel::url::pattern
