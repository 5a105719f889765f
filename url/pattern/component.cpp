/*
 * Compiles one component's pattern string into canonical literal pieces split at each "*"
 * wildcard, regenerates the escaped pattern string from those pieces, and tests component text
 * against them. compile tokenizes strictly, sends each run of literal text through canonicalize,
 * and ends a piece at each wildcard, so there is always one more piece than there are wildcards.
 * set_pattern_string and matches only read `pieces`, so both hold only after compile or after a
 * caller has filled `pieces`.
 */
#include "url/pattern/component.h"

#include <utility>
#include <variant>

#include "url/pattern/tokenizer.h"

namespace varnel::url::pattern {

namespace {

// https://urlpattern.spec.whatwg.org/#escape-a-pattern-string
void append_escaped_pattern(std::string& out, std::string_view text) {
  // Every char is copied, and each char the tokenizer would read as a wildcard, modifier, group,
  // name or escape gets a backslash first; e.g. "a:b" becomes "a\:b".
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

// https://url.spec.whatwg.org/#special-scheme
constexpr std::string_view SPECIAL_SCHEMES[] = {"ftp", "file", "http", "https", "ws", "wss"};

}  // namespace

// Literal tokens gather in `pending`, are canonicalised into `piece` when a wildcard, a prefix "/"
// or the end is reached, and `piece` is pushed at each wildcard and once at the end.
Outcome<Component> Component::compile(std::string_view pattern, Encoding encoding,
                                                  SlashBeforeWildcard slash) {
  auto tokens = tokenize(pattern, TokenizePolicy::Strict);
  if (!tokens) return Err{tokens.error()};
  std::vector<Token> const& list = tokens.value();

  // One wildcard anywhere makes every literal run in the component, the first and last too,
  // canonicalised as beside a wildcard.
  bool has_wildcard = false;
  for (Token const& t : list) has_wildcard = has_wildcard || t.type == TokenType::Asterisk;
  LiteralText const extent = has_wildcard ? LiteralText::BesideWildcard : LiteralText::WholeComponent;

  Component component;
  std::string pending;  // literal text not yet canonicalised
  std::string piece;    // canonical text since the last wildcard
  // Canonicalises and empties `pending`; any canonicaliser error fails the whole compile with that
  // error.
  auto flush = [&]() -> Outcome<> {
    auto encoded = canonicalize(encoding, pending, extent);
    if (!encoded) return Err{encoded.error()};
    piece += encoded.value();
    pending.clear();
    return Ok{};
  };

  // https://urlpattern.spec.whatwg.org/#parse-a-pattern-string
  for (std::size_t i = 0; i < list.size(); ++i) {
    Token const& token = list[i];
    switch (token.type) {
      case TokenType::Char:
      case TokenType::EscapedChar:
        if (slash == SlashBeforeWildcard::Prefix && token.type == TokenType::Char && token.value == "/" &&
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
        // `piece` is cleared after the move because a moved-from string holds an unspecified
        // value.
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
      // End is the last token, so the loop stops right after it.
      case TokenType::End:
        break;
    }
  }
  // The text after the last wildcard, or the whole text when there is none, becomes the last
  // piece.
  if (auto r = flush(); !r) return Err{r.error()};
  component.pieces.push_back(std::move(piece));
  component.set_pattern_string();
  return component;
}

// Joins the escaped pieces with "*", e.g. pieces "/a:b" and "" give "/a\:b*".
void Component::set_pattern_string() {
  pattern_string.clear();
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) pattern_string += '*';
    append_escaped_pattern(pattern_string, pieces[i]);
  }
}

// E.g. a protocol pattern "http*" (pieces "http" and "") matches both "http" and "https".
bool Component::matches_special_scheme() const {
  for (std::string_view scheme : SPECIAL_SCHEMES) {
    if (matches(scheme)) return true;
  }
  return false;
}

// https://urlpattern.spec.whatwg.org/#url-pattern-match
// The Standard matches a regular expression built from the parts; for literal
// text and ".*" wildcards that is the same as: the first piece is a prefix,
// the last piece a suffix, and the pieces between occur in order, each found
// at its leftmost place.
bool Component::matches(std::string_view text) const {
  // With no wildcard, the text must equal the single piece exactly.
  if (pieces.size() == 1) return text == pieces[0];
  std::string_view const first = pieces.front();
  std::string_view const last = pieces.back();
  // A lone "*" matches any text, the empty text too.
  if (pieces.size() == 2 && first.empty() && last.empty()) return true;
  // Prefix and suffix must not overlap: pieces "ab" and "ba" fail on "aba" here, though it starts
  // with "ab" and ends with "ba".
  if (text.size() < first.size() + last.size()) return false;
  if (!text.starts_with(first) || !text.ends_with(last)) return false;
  std::size_t pos = first.size();
  std::size_t const end = text.size() - last.size();
  // Middle pieces are searched only between prefix and suffix, each from where the last ended;
  // e.g. pieces "/a/", "x", "" on "/a/bxcx": pos 3, end 7, "x" found at offset 1, so pos becomes
  // 5, and the text matches.
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    std::string_view const piece = pieces[i];
    std::size_t const found = text.substr(pos, end - pos).find(piece);
    if (found == std::string_view::npos) return false;
    pos += found + piece.size();
  }
  return true;
}

}  // namespace varnel::url::pattern
