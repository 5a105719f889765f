#include "platform/digest.h"

#include <glib.h>

#include <algorithm>

#include "base/abort.h"

namespace varnel::platform {

// GLib's checksum, as GLib is loaded by every program of this system already.
Sha256Digest sha256(std::span<std::uint8_t const> data) {
  Sha256Digest digest{};
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  if (checksum == nullptr) abort_with("sha256: no checksum");
  // g_checksum_update takes a signed length; larger inputs go in chunks.
  constexpr std::size_t chunk = 1U << 30;
  for (std::size_t at = 0; at < data.size(); at += chunk) {
    g_checksum_update(checksum, data.data() + at, static_cast<gssize>(std::min(chunk, data.size() - at)));
  }
  gsize length = digest.size();
  g_checksum_get_digest(checksum, digest.data(), &length);
  g_checksum_free(checksum);
  // A digest over memory cannot come out short.
  if (length != digest.size()) abort_with("sha256: digest failed");
  return digest;
}

}  // namespace varnel::platform
