#include "base/glob.h"

#include <cstddef>

#include "base/utf8.h"

namespace varnel {

namespace {

// Stands for an invalid byte: above every code point, so it equals no literal
// and falls in no range.
constexpr char32_t INVALID_BYTE_BASE = 0x110000;

// Decodes the UTF-8 sequence at `at`. An ill-formed sequence yields its first
// byte alone, marked invalid, so that matching moves on one byte at a time.
utf8::Decoded decode_at(std::string_view text, std::size_t at) {
  utf8::Decoded const step = utf8::decode(text, at);
  if (!step.valid) return {INVALID_BYTE_BASE + static_cast<unsigned char>(text[at]), 1, false};
  return step;
}

}  // namespace

Outcome<Glob> Glob::compile(std::string_view pattern) {
  Glob glob;
  glob.pattern_ = std::string(pattern);

  // Decode the whole pattern first, so every later step sees code points.
  std::vector<char32_t> cps;
  for (std::size_t at = 0; at < pattern.size();) {
    utf8::Decoded const d = decode_at(pattern, at);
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
    utf8::append(glob.literal_, item.code_point);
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
      utf8::Decoded const d = decode_at(text, t);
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

}  // namespace varnel
