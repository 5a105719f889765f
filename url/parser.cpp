// The basic URL parser — https://url.spec.whatwg.org/#concept-basic-url-parser
//
// Input is taken as UTF-8 bytes. Every code point the state machine treats
// specially is ASCII and UTF-8 never uses ASCII bytes inside a multi-byte
// sequence, so the machine runs over bytes; a non-ASCII code point passes
// through as its UTF-8 bytes, which is exactly what "UTF-8 percent-encode c"
// then encodes. Only the host parser looks at code points (through ICU).
//
// NOTE: no state override and no encoding override: the program only parses
// whole URLs, always as UTF-8. Validation errors that do not end the parse are
// not reported.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/utf8.h"
#include "url/internal.h"
#include "url/url.h"

namespace varnel::url {

using detail::is_double_dot_segment;
using detail::is_single_dot_segment;
using detail::SchemeKind;

namespace {

constexpr int END_OF_INPUT = -1;

bool is_c0_control_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }
bool is_ascii_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

// One run of the basic URL parser over one input.
class Parser {
 public:
  Parser(std::string_view input, Url const* base) : base_(base) { prepare_input(input); }

  Result<Url, UrlError> run() {
    auto const size = static_cast<std::ptrdiff_t>(input_.size());
    // 10. Keep running the following state machine by switching on state. If
    //     after a run pointer points to the EOF code point, go to the next
    //     step. Otherwise, increase pointer by 1 and continue with the state machine.
    for (;;) {
      int const c = pointer_ < size ? static_cast<unsigned char>(input_[static_cast<std::size_t>(pointer_)]) : END_OF_INPUT;
      if (!step(c)) return Err{error_};
      if (pointer_ >= size) break;
      ++pointer_;
    }
    // 11. Return url.
    return std::move(url_);
  }

 private:
  enum class State : std::uint8_t {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Hostname,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
  };

  // Steps 1-3 of the basic URL parser, and the UTF-8 decoding of the input.
  void prepare_input(std::string_view input) {
    // 1.3. Remove any leading and trailing C0 control or space from input.
    while (!input.empty() && is_c0_control_or_space(input.front())) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.remove_suffix(1);
    // One pass to learn whether the input holds an ASCII tab or newline, or
    // any non-ASCII byte.
    unsigned classes = 0;
    for (char c : input) classes |= INPUT_CLASS[static_cast<unsigned char>(c)];
    input_ = input;
    // 2. Remove all ASCII tab or newline from input.
    if ((classes & TAB_OR_NEWLINE) != 0) {
      owned_input_.reserve(input.size());
      for (char c : input) {
        if (!is_ascii_tab_or_newline(c)) owned_input_.push_back(c);
      }
      input_ = owned_input_;
    }
    // The input is a string of scalar values: read invalid UTF-8 as U+FFFD.
    if ((classes & NON_ASCII) != 0 && !utf8::is_valid(input_)) {
      owned_input_ = utf8_decode_without_bom(input_);
      input_ = owned_input_;
    }
  }

  static constexpr unsigned char TAB_OR_NEWLINE = 1;
  static constexpr unsigned char NON_ASCII = 2;
  static constexpr std::array<unsigned char, 256> INPUT_CLASS = [] {
    std::array<unsigned char, 256> table{};
    table['\t'] = table['\n'] = table['\r'] = TAB_OR_NEWLINE;
    for (unsigned c = 0x80; c < 256; ++c) table[c] = NON_ASCII;
    return table;
  }();

  bool fail(UrlError error) {
    error_ = error;
    return false;
  }

  // The first code point of remaining (https://url.spec.whatwg.org/#remaining),
  // or END_OF_INPUT.
  [[nodiscard]] int next() const {
    auto const i = static_cast<std::size_t>(pointer_ + 1);
    return i < input_.size() ? static_cast<unsigned char>(input_[i]) : END_OF_INPUT;
  }
  // The code point substring from pointer to the end of input.
  [[nodiscard]] std::string_view from_pointer() const {
    auto const i = static_cast<std::size_t>(pointer_);
    return i < input_.size() ? input_.substr(i) : std::string_view{};
  }

  // The current code point and those after it, up to (not including) the
  // first for which stop() holds. Pointer is left on the run's last code
  // point, so the next run of the state machine sees the one that ended it.
  // States use this to handle a run of ordinary code points in one go, with
  // the same result as one at a time.
  template <typename Stop>
  std::string_view take_run(Stop stop) {
    auto const begin = static_cast<std::size_t>(pointer_);
    std::size_t end = begin + 1;
    while (end < input_.size() && !stop(input_[end])) ++end;
    pointer_ = static_cast<std::ptrdiff_t>(end) - 1;
    return input_.substr(begin, end - begin);
  }

  void set_scheme(std::string_view scheme) {
    kind_ = detail::scheme_kind(scheme);
    url_.special_ = kind_ != SchemeKind::NotSpecial;
    url_.scheme_.assign(scheme);
  }
  void copy_scheme_of_base() {
    url_.scheme_ = base_->scheme_;
    url_.special_ = base_->special_;
    kind_ = detail::scheme_kind(url_.scheme_);
  }
  [[nodiscard]] bool special() const { return url_.special_; }
  // c is "\" and url is special: the special schemes' second path separator.
  [[nodiscard]] bool special_backslash(int c) const { return c == '\\' && special(); }

  // https://url.spec.whatwg.org/#shorten-a-urls-path
  void shorten_path() {
    auto& path = url_.path_;
    // 3. If url's scheme is "file", path's size is 1, and path[0] is a
    //    normalized Windows drive letter, then return.
    if (kind_ == SchemeKind::File && path.size() == 3 && detail::is_normalized_windows_drive_letter(
                                                             std::string_view(path).substr(1))) {
      return;
    }
    // 4. Remove path's last item, if any.
    std::size_t const slash = path.rfind('/');
    if (slash != std::string::npos) path.resize(slash);
  }
  void append_path_segment(std::string_view segment) {
    url_.path_.push_back('/');
    url_.path_.append(segment);
  }

  // Parses buffer_ as the URL's host; false (with error_ set) on failure.
  bool set_host_from_buffer() {
    auto host = parse_host(buffer_, special() ? HostKind::Special : HostKind::Opaque);
    if (!host) return fail(host.error());
    url_.host_ = std::move(*host);
    return true;
  }

  bool step(int c) {
    switch (state_) {
      case State::SchemeStart: return scheme_start_state(c);
      case State::Scheme: return scheme_state(c);
      case State::NoScheme: return no_scheme_state(c);
      case State::SpecialRelativeOrAuthority: return special_relative_or_authority_state(c);
      case State::PathOrAuthority: return path_or_authority_state(c);
      case State::Relative: return relative_state(c);
      case State::RelativeSlash: return relative_slash_state(c);
      case State::SpecialAuthoritySlashes: return special_authority_slashes_state(c);
      case State::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes_state(c);
      case State::Authority: return authority_state(c);
      case State::Hostname: return host_state(c);
      case State::Port: return port_state(c);
      case State::File: return file_state(c);
      case State::FileSlash: return file_slash_state(c);
      case State::FileHost: return file_host_state(c);
      case State::PathStart: return path_start_state(c);
      case State::Path: return path_state(c);
      case State::OpaquePath: return opaque_path_state(c);
      case State::Query: return query_state(c);
      case State::Fragment: return fragment_state(c);
    }
    return true;
  }

  // https://url.spec.whatwg.org/#scheme-start-state
  bool scheme_start_state(int c) {
    if (c != END_OF_INPUT && is_ascii_alpha(static_cast<unsigned char>(c))) {
      // 1. If c is an ASCII alpha, append c, lowercased, to buffer, and set
      //    state to scheme state.
      buffer_.push_back(to_ascii_lower(static_cast<char>(c)));
      state_ = State::Scheme;
    } else {
      // 2. Otherwise, set state to no scheme state and decrease pointer by 1.
      state_ = State::NoScheme;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#scheme-state
  bool scheme_state(int c) {
    // 1. If c is an ASCII alphanumeric, U+002B (+), U+002D (-), or U+002E (.),
    //    append c, lowercased, to buffer.
    auto const is_scheme_code_point = [](char ch) {
      return is_ascii_alphanumeric(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.';
    };
    if (c != END_OF_INPUT && is_scheme_code_point(static_cast<char>(c))) {
      std::size_t const start = buffer_.size();
      buffer_.append(take_run([&](char next) { return !is_scheme_code_point(next); }));
      for (std::size_t i = start; i < buffer_.size(); ++i) buffer_[i] = to_ascii_lower(buffer_[i]);
      return true;
    }
    if (c == ':') {
      // 2.2. Set url's scheme to buffer.
      set_scheme(buffer_);
      // 2.4. Set buffer to the empty string.
      buffer_.clear();
      if (kind_ == SchemeKind::File) {
        // 2.5. If url's scheme is "file", set state to file state.
        state_ = State::File;
      } else if (special() && base_ != nullptr && base_->scheme_ == url_.scheme_) {
        // 2.6. Otherwise, if url is special, base is non-null, and base's
        //      scheme is url's scheme: set state to special relative or
        //      authority state.
        state_ = State::SpecialRelativeOrAuthority;
      } else if (special()) {
        // 2.7. Otherwise, if url is special, set state to special authority slashes state.
        state_ = State::SpecialAuthoritySlashes;
      } else if (next() == '/') {
        // 2.8. Otherwise, if remaining starts with an U+002F (/), set state to
        //      path or authority state and increase pointer by 1.
        state_ = State::PathOrAuthority;
        ++pointer_;
      } else {
        // 2.9. Otherwise, set url's path to the empty string and set state to
        //      opaque path state.
        url_.opaque_path_ = true;
        state_ = State::OpaquePath;
      }
      return true;
    }
    // 3. Otherwise, if state override is not given, set buffer to the empty
    //    string, state to no scheme state, and start over (from the first code
    //    point in input).
    buffer_.clear();
    state_ = State::NoScheme;
    pointer_ = -1;
    return true;
  }

  // https://url.spec.whatwg.org/#no-scheme-state
  bool no_scheme_state(int c) {
    // 1. If base is null, or base has an opaque path and c is not U+0023 (#),
    //    missing-scheme-non-relative-URL validation error, return failure.
    if (base_ == nullptr || (base_->opaque_path_ && c != '#')) return fail(UrlError::MissingSchemeNonRelativeUrl);
    if (base_->opaque_path_ && c == '#') {
      // 2. Otherwise, if base has an opaque path and c is U+0023 (#), set url's
      //    scheme to base's scheme, url's path to base's path, url's query to
      //    base's query, url's fragment to the empty string, and set state to
      //    fragment state.
      copy_scheme_of_base();
      url_.path_ = base_->path_;
      url_.opaque_path_ = true;
      url_.query_ = base_->query_;
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (base_->scheme_ != "file") {
      // 3. Otherwise, if base's scheme is not "file", set state to relative
      //    state and decrease pointer by 1.
      state_ = State::Relative;
      --pointer_;
    } else {
      // 4. Otherwise, set state to file state and decrease pointer by 1.
      state_ = State::File;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#special-relative-or-authority-state
  bool special_relative_or_authority_state(int c) {
    if (c == '/' && next() == '/') {
      // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set
      //    state to special authority ignore slashes state and increase pointer by 1.
      state_ = State::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      // 2. Otherwise, set state to relative state and decrease pointer by 1.
      state_ = State::Relative;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#path-or-authority-state
  bool path_or_authority_state(int c) {
    if (c == '/') {
      // 1. If c is U+002F (/), then set state to authority state.
      state_ = State::Authority;
    } else {
      // 2. Otherwise, set state to path state, and decrease pointer by 1.
      state_ = State::Path;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#relative-state
  bool relative_state(int c) {
    // 1. Assert: base's scheme is not "file".
    // 2. Set url's scheme to base's scheme.
    copy_scheme_of_base();
    if (c == '/' || special_backslash(c)) {
      // 3. If c is U+002F (/), then set state to relative slash state.
      // 4. Otherwise, if url is special and c is U+005C (\), validation error,
      //    set state to relative slash state.
      state_ = State::RelativeSlash;
      return true;
    }
    // 5.1. Set url's username to base's username, url's password to base's
    //      password, url's host to base's host, url's port to base's port,
    //      url's path to a clone of base's path, and url's query to base's query.
    url_.username_ = base_->username_;
    url_.password_ = base_->password_;
    url_.host_ = base_->host_;
    url_.port_ = base_->port_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      // 5.2. If c is U+003F (?), then set url's query to the empty string, and
      //      state to query state.
      url_.query_.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      // 5.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty
      //      string and state to fragment state.
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (c != END_OF_INPUT) {
      // 5.4. Otherwise, if c is not the EOF code point: set url's query to
      //      null, shorten url's path, set state to path state and decrease
      //      pointer by 1.
      url_.query_.reset();
      shorten_path();
      state_ = State::Path;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#relative-slash-state
  bool relative_slash_state(int c) {
    if (special() && (c == '/' || c == '\\')) {
      // 1. If url is special and c is U+002F (/) or U+005C (\), then set state
      //    to special authority ignore slashes state.
      state_ = State::SpecialAuthorityIgnoreSlashes;
    } else if (c == '/') {
      // 2. Otherwise, if c is U+002F (/), then set state to authority state.
      state_ = State::Authority;
    } else {
      // 3. Otherwise, set url's username to base's username, url's password to
      //    base's password, url's host to base's host, url's port to base's
      //    port, state to path state, and then, decrease pointer by 1.
      url_.username_ = base_->username_;
      url_.password_ = base_->password_;
      url_.host_ = base_->host_;
      url_.port_ = base_->port_;
      state_ = State::Path;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#special-authority-slashes-state
  bool special_authority_slashes_state(int c) {
    if (c == '/' && next() == '/') {
      // 1. If c is U+002F (/) and remaining starts with U+002F (/), then set
      //    state to special authority ignore slashes state and increase pointer by 1.
      state_ = State::SpecialAuthorityIgnoreSlashes;
      ++pointer_;
    } else {
      // 2. Otherwise, validation error, set state to special authority ignore
      //    slashes state and decrease pointer by 1.
      state_ = State::SpecialAuthorityIgnoreSlashes;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#special-authority-ignore-slashes-state
  bool special_authority_ignore_slashes_state(int c) {
    // 1. If c is neither U+002F (/) nor U+005C (\), then set state to
    //    authority state and decrease pointer by 1.
    // 2. Otherwise, validation error.
    if (c != '/' && c != '\\') {
      state_ = State::Authority;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#authority-state
  bool authority_state(int c) {
    if (c == '@') {
      // 1.1. Invalid-credentials validation error.
      // 1.2. If atSignSeen is true, then prepend "%40" to buffer.
      if (at_sign_seen_) buffer_.insert(0, "%40");
      // 1.3. Set atSignSeen to true.
      at_sign_seen_ = true;
      // 1.4. For each codePoint in buffer:
      for (char code_point : buffer_) {
        // 1.4.1. If codePoint is U+003A (:) and passwordTokenSeen is false,
        //        then set passwordTokenSeen to true and continue.
        if (code_point == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        // 1.4.2. Let encodedCodePoints be the result of running UTF-8
        //        percent-encode codePoint using the userinfo percent-encode set.
        // 1.4.3. If passwordTokenSeen is true, then append encodedCodePoints to
        //        url's password; otherwise to url's username.
        detail::append_encoded(password_token_seen_ ? url_.password_ : url_.username_,
                               static_cast<unsigned char>(code_point), PercentEncodeSet::Userinfo);
      }
      // 1.5. Set buffer to the empty string.
      buffer_.clear();
    } else if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
      // 2.1. If atSignSeen is true and buffer is the empty string,
      //      host-missing validation error, return failure.
      if (at_sign_seen_ && buffer_.empty()) return fail(UrlError::HostMissing);
      // 2.2. Decrease pointer by buffer's code point length + 1, set buffer to
      //      the empty string, and set state to host state.
      pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
      buffer_.clear();
      state_ = State::Hostname;
    } else {
      // 3. Otherwise, append c to buffer.
      buffer_.append(take_run([&](char ch) {
        return ch == '@' || ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special());
      }));
    }
    return true;
  }

  // https://url.spec.whatwg.org/#host-state
  bool host_state(int c) {
    if (c == ':' && !inside_brackets_) {
      // 2.1. If buffer is the empty string, host-missing validation error, return failure.
      if (buffer_.empty()) return fail(UrlError::HostMissing);
      // 2.3.-2.5. Let host be the result of host parsing buffer with url is not
      //    special; if host is failure, return failure; set url's host to host,
      //    buffer to the empty string, and state to port state.
      if (!set_host_from_buffer()) return false;
      buffer_.clear();
      state_ = State::Port;
    } else if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
      // 3. Otherwise, if c is the EOF code point, U+002F (/), U+003F (?), or
      //    U+0023 (#), or url is special and c is U+005C (\): decrease pointer by 1, and then:
      --pointer_;
      // 3.1. If url is special and buffer is the empty string, host-missing
      //      validation error, return failure.
      if (special() && buffer_.empty()) return fail(UrlError::HostMissing);
      // 3.3.-3.5. Let host be the result of host parsing buffer with url is not
      //    special; if host is failure, then return failure; set url's host to
      //    host, buffer to the empty string, and state to path start state.
      if (!set_host_from_buffer()) return false;
      buffer_.clear();
      state_ = State::PathStart;
    } else {
      // 4.1. If c is U+005B ([), then set insideBrackets to true.
      // 4.2. If c is U+005D (]), then set insideBrackets to false.
      // 4.3. Append c to buffer.
      if (c == '[') inside_brackets_ = true;
      if (c == ']') inside_brackets_ = false;
      buffer_.append(take_run([&](char ch) {
        return ch == ':' || ch == '/' || ch == '?' || ch == '#' || ch == '[' || ch == ']' || (ch == '\\' && special());
      }));
    }
    return true;
  }

  // https://url.spec.whatwg.org/#port-state
  bool port_state(int c) {
    if (c != END_OF_INPUT && is_ascii_digit(static_cast<unsigned char>(c))) {
      // 1. If c is an ASCII digit, append c to buffer.
      buffer_.append(take_run([](char ch) { return !is_ascii_digit(static_cast<unsigned char>(ch)); }));
      return true;
    }
    if (c == END_OF_INPUT || c == '/' || c == '?' || c == '#' || special_backslash(c)) {
      // 2.1. If buffer is not the empty string:
      if (!buffer_.empty()) {
        // 2.1.1. Let port be the mathematical integer value that is represented
        //        by buffer in radix-10 using ASCII digits for digits with values 0 through 9.
        // 2.1.2. If port is not a 16-bit unsigned integer, port-out-of-range
        //        validation error, return failure.
        std::uint32_t port = 0;
        for (char digit : buffer_) {
          port = port * 10 + static_cast<std::uint32_t>(digit - '0');
          if (port > 0xFFFF) return fail(UrlError::PortOutOfRange);
        }
        // 2.1.3. Set url's port to null, if port is url's scheme's default
        //        port; otherwise to port.
        auto const value = static_cast<std::uint16_t>(port);
        if (detail::default_port(kind_) == value) {
          url_.port_.reset();
        } else {
          url_.port_ = value;
        }
        // 2.1.4. Set buffer to the empty string.
        buffer_.clear();
      }
      // 2.3. Set state to path start state and decrease pointer by 1.
      state_ = State::PathStart;
      --pointer_;
      return true;
    }
    // 3. Otherwise, port-invalid validation error, return failure.
    return fail(UrlError::PortInvalid);
  }

  // https://url.spec.whatwg.org/#file-state
  bool file_state(int c) {
    // 1. Set url's scheme to "file".
    if (url_.scheme_ != "file") set_scheme("file");
    // 2. Set url's host to the empty string.
    url_.host_ = Host{Empty{}};
    if (c == '/' || c == '\\') {
      // 3. If c is U+002F (/) or U+005C (\), then: (validation error if c is
      //    U+005C (\)), set state to file slash state.
      state_ = State::FileSlash;
    } else if (base_ != nullptr && base_->scheme_ == "file") {
      // 4. Otherwise, if base is non-null and base's scheme is "file":
      // 4.1. Set url's host to base's host, url's path to a clone of base's
      //      path, and url's query to base's query.
      url_.host_ = base_->host_;
      url_.path_ = base_->path_;
      url_.query_ = base_->query_;
      if (c == '?') {
        // 4.2. If c is U+003F (?), then set url's query to the empty string
        //      and state to query state.
        url_.query_.emplace();
        state_ = State::Query;
      } else if (c == '#') {
        // 4.3. Otherwise, if c is U+0023 (#), set url's fragment to the empty
        //      string and state to fragment state.
        url_.fragment_.emplace();
        state_ = State::Fragment;
      } else if (c != END_OF_INPUT) {
        // 4.4. Otherwise, if c is not the EOF code point:
        // 4.4.1. Set url's query to null.
        url_.query_.reset();
        if (!detail::starts_with_windows_drive_letter(from_pointer())) {
          // 4.4.2. If the code point substring from pointer to the end of input
          //        does not start with a Windows drive letter, then shorten url's path.
          shorten_path();
        } else {
          // 4.4.3. Otherwise: validation error, set url's path to « ».
          url_.path_.clear();
        }
        // 4.4.4. Set state to path state and decrease pointer by 1.
        state_ = State::Path;
        --pointer_;
      }
    } else {
      // 5. Otherwise, set state to path state, and decrease pointer by 1.
      state_ = State::Path;
      --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#file-slash-state
  bool file_slash_state(int c) {
    if (c == '/' || c == '\\') {
      // 1. If c is U+002F (/) or U+005C (\), then: (validation error if c is
      //    U+005C (\)), set state to file host state.
      state_ = State::FileHost;
      return true;
    }
    // 2.1. If base is non-null and base's scheme is "file", then:
    if (base_ != nullptr && base_->scheme_ == "file") {
      // 2.1.1. Set url's host to base's host.
      url_.host_ = base_->host_;
      // 2.1.2. If the code point substring from pointer to the end of input
      //        does not start with a Windows drive letter and base's path[0]
      //        is a normalized Windows drive letter, then append base's
      //        path[0] to url's path.
      std::string_view base_path = base_->path_;
      std::string_view first_segment;
      if (!base_path.empty()) {
        base_path.remove_prefix(1);
        first_segment = base_path.substr(0, base_path.find('/'));
      }
      if (!detail::starts_with_windows_drive_letter(from_pointer()) && !base_->path_.empty() &&
          detail::is_normalized_windows_drive_letter(first_segment)) {
        append_path_segment(first_segment);
      }
    }
    // 2.2. Set state to path state, and decrease pointer by 1.
    state_ = State::Path;
    --pointer_;
    return true;
  }

  // https://url.spec.whatwg.org/#file-host-state
  bool file_host_state(int c) {
    if (c == END_OF_INPUT || c == '/' || c == '\\' || c == '?' || c == '#') {
      // 1. If c is the EOF code point, U+002F (/), U+005C (\), U+003F (?), or
      //    U+0023 (#), then decrease pointer by 1 and then:
      --pointer_;
      if (detail::is_windows_drive_letter(buffer_)) {
        // 1.1. If state override is not given and buffer is a Windows drive
        //      letter, file-invalid-Windows-drive-letter-host validation error,
        //      set state to path state.
        // NOTE: buffer is not reset here and instead used in the path state.
        state_ = State::Path;
      } else if (buffer_.empty()) {
        // 1.2. Otherwise, if buffer is the empty string: set url's host to the
        //      empty string and state to path start state.
        url_.host_ = Host{Empty{}};
        state_ = State::PathStart;
      } else {
        // 1.3. Otherwise:
        // 1.3.1. Let host be the result of host parsing buffer with url is not special.
        // 1.3.2. If host is failure, then return failure.
        auto host = parse_host(buffer_, HostKind::Special);
        if (!host) return fail(host.error());
        // 1.3.3. If host is "localhost", then set host to the empty string.
        if (auto const* domain = std::get_if<Domain>(&*host); domain != nullptr && domain->value == "localhost") {
          *host = Empty{};
        }
        // 1.3.4. Set url's host to host.
        url_.host_ = std::move(*host);
        // 1.3.6. Set buffer to the empty string and state to path start state.
        buffer_.clear();
        state_ = State::PathStart;
      }
    } else {
      // 2. Otherwise, append c to buffer.
      buffer_.append(
          take_run([](char ch) { return ch == '/' || ch == '\\' || ch == '?' || ch == '#'; }));
    }
    return true;
  }

  // https://url.spec.whatwg.org/#path-start-state
  bool path_start_state(int c) {
    if (special()) {
      // 1. If url is special, then: (validation error if c is U+005C (\)), set
      //    state to path state; if c is neither U+002F (/) nor U+005C (\),
      //    then decrease pointer by 1.
      state_ = State::Path;
      if (c != '/' && c != '\\') --pointer_;
    } else if (c == '?') {
      // 2. Otherwise, if state override is not given and c is U+003F (?), set
      //    url's query to the empty string and state to query state.
      url_.query_.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      // 3. Otherwise, if state override is not given and c is U+0023 (#), set
      //    url's fragment to the empty string and state to fragment state.
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (c != END_OF_INPUT) {
      // 4. Otherwise, if c is not the EOF code point: set state to path state;
      //    if c is not U+002F (/), then decrease pointer by 1.
      state_ = State::Path;
      if (c != '/') --pointer_;
    }
    return true;
  }

  // https://url.spec.whatwg.org/#path-state
  bool path_state(int c) {
    // 1. If one of the following is true: c is the EOF code point or U+002F
    //    (/); url is special and c is U+005C (\); state override is not given
    //    and c is U+003F (?) or U+0023 (#); then:
    bool const slash = c == '/' || special_backslash(c);
    if (slash || c == END_OF_INPUT || c == '?' || c == '#') {
      if (is_double_dot_segment(buffer_)) {
        // 1.2. If buffer is a double-dot URL path segment, then: shorten url's
        //      path; if neither c is U+002F (/), nor url is special and c is
        //      U+005C (\), append the empty string to url's path.
        shorten_path();
        if (!slash) append_path_segment({});
      } else if (is_single_dot_segment(buffer_)) {
        // 1.3. Otherwise, if buffer is a single-dot URL path segment and if
        //      neither c is U+002F (/), nor url is special and c is U+005C (\),
        //      append the empty string to url's path.
        if (!slash) append_path_segment({});
      } else {
        // 1.4. Otherwise, if buffer is not a single-dot URL path segment, then:
        // 1.4.1. If url's scheme is "file", url's path is empty, and buffer is
        //        a Windows drive letter, then replace the second code point in
        //        buffer with U+003A (:).
        if (kind_ == SchemeKind::File && url_.path_.empty() && detail::is_windows_drive_letter(buffer_)) {
          buffer_[1] = ':';
        }
        // 1.4.2. Append buffer to url's path.
        append_path_segment(buffer_);
      }
      // 1.5. Set buffer to the empty string.
      buffer_.clear();
      if (c == '?') {
        // 1.6. If c is U+003F (?), then set url's query to the empty string and
        //      state to query state.
        url_.query_.emplace();
        state_ = State::Query;
      } else if (c == '#') {
        // 1.7. If c is U+0023 (#), then set url's fragment to the empty string
        //      and state to fragment state.
        url_.fragment_.emplace();
        state_ = State::Fragment;
      }
      return true;
    }
    // 2.3. UTF-8 percent-encode c using the path percent-encode set and append
    //      the result to buffer.
    detail::append_encoded_run(buffer_, take_run([&](char ch) {
                                 return ch == '/' || ch == '?' || ch == '#' || (ch == '\\' && special());
                               }),
                               PercentEncodeSet::Path);
    return true;
  }

  // https://url.spec.whatwg.org/#cannot-be-a-base-url-path-state
  bool opaque_path_state(int c) {
    if (c == '?') {
      // 1. If c is U+003F (?), then set url's query to the empty string and
      //    state to query state.
      url_.query_.emplace();
      state_ = State::Query;
    } else if (c == '#') {
      // 2. Otherwise, if c is U+0023 (#), then set url's fragment to the empty
      //    string and state to fragment state.
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (c == ' ') {
      // 3. Otherwise, if c is U+0020 SPACE: if remaining starts with U+003F (?)
      //    or U+0023 (#), then append "%20" to url's path; otherwise append
      //    U+0020 SPACE to url's path.
      int const following = next();
      url_.path_.append(following == '?' || following == '#' ? "%20" : " ");
    } else if (c != END_OF_INPUT) {
      // 4. Otherwise, if c is not the EOF code point: UTF-8 percent-encode c
      //    using the C0 control percent-encode set and append the result to url's path.
      detail::append_encoded_run(url_.path_, take_run([](char ch) { return ch == '?' || ch == '#' || ch == ' '; }),
                                 PercentEncodeSet::C0Control);
    }
    return true;
  }

  // https://url.spec.whatwg.org/#query-state
  bool query_state(int c) {
    // 2. If c is U+0023 (#) or the EOF code point: percent-encode buffer with
    //    the special-query percent-encode set if url is special, the query
    //    percent-encode set otherwise, and append it to url's query; set
    //    buffer to the empty string; if c is U+0023 (#), then set url's
    //    fragment to the empty string and state to fragment state.
    // NOTE: with UTF-8 as the encoding, encoding each code point as it comes
    // gives the same result as collecting them in buffer first.
    if (c == '#') {
      url_.fragment_.emplace();
      state_ = State::Fragment;
    } else if (c != END_OF_INPUT) {
      // 3. Otherwise, if c is not the EOF code point: append c to buffer.
      detail::append_encoded_run(*url_.query_, take_run([](char ch) { return ch == '#'; }),
                                 special() ? PercentEncodeSet::SpecialQuery : PercentEncodeSet::Query);
    }
    return true;
  }

  // https://url.spec.whatwg.org/#fragment-state
  bool fragment_state(int c) {
    // 1. If c is not the EOF code point: UTF-8 percent-encode c using the
    //    fragment percent-encode set and append the result to url's fragment.
    if (c != END_OF_INPUT) {
      detail::append_encoded_run(*url_.fragment_, take_run([](char) { return false; }), PercentEncodeSet::Fragment);
    }
    return true;
  }

  Url const* base_;
  std::string_view input_;
  std::string owned_input_;  // the input when steps 1-2 or UTF-8 decoding changed it
  Url url_;
  State state_ = State::SchemeStart;
  SchemeKind kind_ = SchemeKind::NotSpecial;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
  std::ptrdiff_t pointer_ = 0;
  UrlError error_ = UrlError::MissingSchemeNonRelativeUrl;
};

Result<Url, UrlError> parse_url(std::string_view input, Url const* base) {
  return Parser(input, base).run();
}

}  // namespace varnel::url
