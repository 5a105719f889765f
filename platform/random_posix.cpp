/*
 * Fills the buffer from getrandom, looping over short reads and interrupts; if that fails, it
 * fills the whole buffer again from /dev/urandom the same way. When both fail, the error text
 * carries each source's errno text.
 */
#include "platform/random.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace varnel::platform {

namespace {

// getrandom(2): blocks only until the kernel's pool is first initialised.
bool from_getrandom(std::span<std::uint8_t> out, int& error) {
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t const n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

bool from_urandom(std::span<std::uint8_t> out, int& error) {
  int const fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < out.size()) {
    ssize_t const n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 leaves `done` unchanged and would repeat forever, so end of file counts as a
    // failure, reported as EIO.
    if (n <= 0) {
      error = n < 0 ? errno : EIO;
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  return ok;
}

}  // namespace

Outcome<> random_bytes(std::span<std::uint8_t> out) {
  int first = 0;
  if (from_getrandom(out, first)) return Ok{};
  int second = 0;
  // The fallback starts again at the first byte, so anything getrandom wrote before it failed is
  // overwritten.
  if (from_urandom(out, second)) return Ok{};
  return Err{std::string("getrandom: ") + std::strerror(first) + "; /dev/urandom: " + std::strerror(second)};
}

}  // namespace varnel::platform
