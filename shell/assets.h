#pragma once
// The embedded-asset provider: what the shell asks of the files it serves on
// its local origin. The shell owns one provider (AppContext::assets) and may
// call it from any thread; providers hold constant data only.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace varnel::shell {

// Which content-security-policy directive a hash source joins.
enum class CspHashKind : std::uint8_t { script = 0, style = 1 };

// One "'sha256-<base64>'" source expression and the directive it belongs to.
struct CspHashSource {
  CspHashKind kind;
  std::string_view source;
};

// The hash sources that go with one HTML page: the common ones, then the
// page's own. Both are borrowed from constant data.
struct CspHashes {
  std::span<CspHashSource const> common;
  std::span<CspHashSource const> page;

  template <typename F>
  void for_each(F&& f) const {
    for (auto const& h : common) f(h);
    for (auto const& h : page) f(h);
  }
  std::size_t size() const { return common.size() + page.size(); }
};

class EmbeddedAssets {
 public:
  virtual ~EmbeddedAssets() = default;

  // Called once while the application is set up, before the setup hook.
  virtual void on_setup() = 0;

  // The decoded content of the file at exactly `path` ("/index.html"), as a
  // buffer the caller owns; absent when there is no such file or it fails to
  // decode.
  virtual std::optional<std::vector<std::uint8_t>> find_file(std::string_view path) const = 0;

  // Every (path, stored bytes) pair in table order, stored bytes as embedded.
  virtual std::size_t file_count() const = 0;
  virtual void each_file(
      std::function<void(std::string_view path, std::span<std::uint8_t const> stored)> const& visit) const = 0;

  // The hash sources the shell adds to the policy when it serves the HTML
  // page at `path`.
  virtual CspHashes page_csp_hashes(std::string_view path) const = 0;
};

}  // namespace varnel::shell
