#include "url/glob.h"

#include <cstddef>

namespace varnel::url {

namespace {

// A decoded code point and the number of bytes it took.
struct Decoded {
  char32_t code_point;
  std::size_t length;
  bool valid;
};

// Stands for an invalid byte: above every code point, so it equals no literal
// and falls in no range.
constexpr char32_t INVALID_BYTE_BASE = 0x110000;

// Decodes the UTF-8 sequence at `at` (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF). An invalid sequence yields its first
// byte alone, marked invalid.
Decoded decode_at(std::string_view text, std::size_t at) {
  auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char const lead = byte(at);
  Decoded const invalid{INVALID_BYTE_BASE + lead, 1, false};
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t c = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, c = lead & 0x1Fu, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, c = lead & 0x0Fu, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, c = lead & 0x07u, minimum = 0x10000;
  } else {
    return invalid;
  }
  if (text.size() - at < length) return invalid;
  for (std::size_t i = 1; i < length; ++i) {
    unsigned char const next = byte(at + i);
    if ((next & 0xC0) != 0x80) return invalid;
    c = (c << 6) | (next & 0x3Fu);
  }
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return invalid;
  return {c, length, true};
}

void append_utf8(std::string& out, char32_t c) {
  auto const put = [&](char32_t v) { out.push_back(static_cast<char>(static_cast<unsigned char>(v))); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace

Result<Glob, std::string> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);

  // Decode the whole pattern first, so every later step sees code points.
  std::vector<char32_t> cps;
  for (std::size_t at = 0; at < pattern.size();) {
    Decoded const d = decode_at(pattern, at);
    if (!d.valid) return Err{std::string("glob pattern is not valid UTF-8")};
    cps.push_back(d.code_point);
    at += d.length;
  }

  for (std::size_t i = 0; i < cps.size(); ++i) {
    char32_t const c = cps[i];
    if (c == U'\\') {
      if (i + 1 == cps.size()) return Err{std::string("glob pattern ends in an escape \"\\\" with nothing to escape")};
      glob.items_.push_back({Kind::Literal, cps[++i], 0});
    } else if (c == U'*') {
      // Runs of "*" mean the same as one.
      if (glob.items_.empty() || glob.items_.back().kind != Kind::AnyRun) glob.items_.push_back({Kind::AnyRun, 0, 0});
    } else if (c == U'?') {
      glob.items_.push_back({Kind::AnyOne, 0, 0});
    } else if (c == U'[') {
      CodeSet set;
      std::size_t j = i + 1;
      if (j < cps.size() && (cps[j] == U'!' || cps[j] == U'^')) {
        set.negated = true;
        ++j;
      }
      bool closed = false;
      bool first = true;
      while (j < cps.size()) {
        char32_t lo = cps[j];
        if (lo == U']' && !first) {
          closed = true;
          break;
        }
        first = false;
        if (lo == U'\\') {
          if (++j == cps.size()) break;
          lo = cps[j];
        }
        ++j;
        char32_t hi = lo;
        // A "-" between two members makes a range; one before "]" is literal.
        if (j + 1 < cps.size() && cps[j] == U'-' && cps[j + 1] != U']') {
          j += 1;
          hi = cps[j];
          if (hi == U'\\') {
            if (++j == cps.size()) break;
            hi = cps[j];
          }
          ++j;
          if (hi < lo) return Err{std::string("glob pattern has a reversed range in a set")};
        }
        set.ranges.push_back({lo, hi});
      }
      if (!closed) return Err{std::string("glob pattern has an unclosed set \"[\"")};
      glob.items_.push_back({Kind::Set, 0, static_cast<std::uint32_t>(glob.sets_.size())});
      glob.sets_.push_back(std::move(set));
      i = j;  // at the closing "]"
    } else {
      glob.items_.push_back({Kind::Literal, c, 0});
    }
  }

  for (Item const& item : glob.items_) {
    if (item.kind != Kind::Literal) {
      glob.literal_only_ = false;
      break;
    }
    append_utf8(glob.literal_, item.code_point);
  }
  if (!glob.literal_only_) glob.literal_.clear();
  return glob;
}

bool Glob::item_matches(Item const& item, char32_t c) const {
  switch (item.kind) {
    case Kind::Literal:
      return item.code_point == c;
    case Kind::AnyOne:
      return true;
    case Kind::Set: {
      CodeSet const& set = sets_[item.set];
      bool in = false;
      for (Range const& r : set.ranges) {
        if (c >= r.first && c <= r.last) {
          in = true;
          break;
        }
      }
      return in != set.negated && c < INVALID_BYTE_BASE;
    }
    case Kind::AnyRun:
      break;
  }
  return false;
}

bool Glob::matches(std::string_view text) const {
  if (literal_only_) return text == literal_;

  // Wildcard matching with one back-track point: on a mismatch, let the last
  // "*" seen take one more code point and try again. Linear in practice,
  // O(pattern x text) at worst.
  std::size_t p = 0;       // item index
  std::size_t t = 0;       // byte offset into text
  bool have_star = false;  // whether a "*" has been passed
  std::size_t star_p = 0;  // the item after that "*"
  std::size_t star_t = 0;  // where the text that "*" takes currently ends
  while (t < text.size()) {
    if (p < items_.size() && items_[p].kind == Kind::AnyRun) {
      have_star = true;
      star_p = ++p;
      star_t = t;
      continue;
    }
    if (p < items_.size()) {
      Decoded const d = decode_at(text, t);
      if (item_matches(items_[p], d.code_point)) {
        ++p;
        t += d.length;
        continue;
      }
    }
    if (!have_star) return false;
    star_t += decode_at(text, star_t).length;
    t = star_t;
    p = star_p;
  }
  while (p < items_.size() && items_[p].kind == Kind::AnyRun) ++p;
  return p == items_.size();
}

}  // namespace varnel::url
