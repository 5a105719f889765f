/*
 * Converts between UTF-8 and UTF-16 for the Windows wide-character calls, and turns system error
 * codes into UTF-8 text and std::error_code. Each conversion first asks the system for the output
 * length, grows the string by that much and converts into the new tail. Inputs longer than PIECE
 * go through in consecutive pieces cut on character boundaries. The error category and last_error
 * both get their text through system_message.
 */
#include "platform/text_win32.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace varnel::platform::win32 {

namespace {

// The conversion calls count in int; longer texts go through in pieces that
// end on a whole character.
constexpr std::size_t PIECE = 1U << 30;

}  // namespace

std::wstring to_utf16(std::string_view utf8) {
  std::wstring out;
  while (!utf8.empty()) {
    std::size_t length = std::min(utf8.size(), PIECE);
    // Back off to the start of a sequence, so none is cut in two.
    while (length < utf8.size() && length > 0 && (static_cast<unsigned char>(utf8[length]) & 0xC0U) == 0x80U) --length;
    // A window made only of continuation bytes cannot be backed off, so the full piece is taken.
    if (length == 0) length = std::min(utf8.size(), PIECE);
    int const in = static_cast<int>(length);
    int const needed = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, nullptr, 0);
    std::size_t const at = out.size();
    out.resize(at + static_cast<std::size_t>(needed));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in, out.data() + at, needed);
    utf8.remove_prefix(length);
  }
  return out;
}

std::string to_utf8(std::wstring_view utf16) {
  std::string out;
  while (!utf16.empty()) {
    std::size_t length = std::min(utf16.size(), PIECE);
    // Keep a surrogate pair together.
    if (length < utf16.size() && utf16[length - 1] >= 0xD800 && utf16[length - 1] <= 0xDBFF) --length;
    int const in = static_cast<int>(length);
    int const needed = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, nullptr, 0, nullptr, nullptr);
    std::size_t const at = out.size();
    out.resize(at + static_cast<std::size_t>(needed));
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), in, out.data() + at, needed, nullptr, nullptr);
    utf16.remove_prefix(length);
  }
  return out;
}

std::string system_message(unsigned long code) {
  wchar_t* buffer = nullptr;
  // The system allocates the buffer; LocalFree releases it after the text is copied into message.
  DWORD const length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring_view text(buffer, buffer == nullptr ? 0 : length);
  // The system's texts end with a full stop and a line break.
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' || text.back() == L'.')) {
    text.remove_suffix(1);
  }
  std::string message = text.empty() ? "Unknown error " + std::to_string(code) : to_utf8(text);
  LocalFree(buffer);
  return message;
}

namespace {

class SystemErrorCategory final : public std::error_category {
 public:
  char const* name() const noexcept override { return "win32"; }
  std::string message(int code) const override { return system_message(static_cast<unsigned long>(code)); }
  std::error_condition default_error_condition(int code) const noexcept override {
    return std::system_category().default_error_condition(code);
  }
};

}  // namespace

std::error_category const& system_error_category() {
  static SystemErrorCategory const category;
  return category;
}

// GetLastError is kept per thread and changes with later calls, so this must run right after the
// failing call.
std::error_code last_error() { return {static_cast<int>(GetLastError()), system_error_category()}; }

}  // namespace varnel::platform::win32
