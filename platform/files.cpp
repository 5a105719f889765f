#include "platform/files.h"

namespace varnel::platform {

std::string describe(AtomicWriteFailure const& failure) {
  using Step = AtomicWriteFailure::Step;
  std::string_view what;
  switch (failure.step) {
    case Step::create_temporary: what = "cannot create a temporary file in"; break;
    case Step::write: what = "cannot write"; break;
    case Step::flush: what = "cannot flush"; break;
    case Step::close: what = "cannot close"; break;
    case Step::replace: what = "cannot replace"; break;
  }
  // The path as UTF-8 on every system (on Windows the native form is UTF-16).
  std::u8string const path = failure.path.u8string();
  std::string text(what);
  text.append(" ").append(reinterpret_cast<char const*>(path.data()), path.size());
  text.append(": ").append(failure.error.message());
  return text;
}

}  // namespace varnel::platform
