#include <windows.h>
// windows.h first: process.h's _beginthreadex is used with its types.
#include <process.h>

#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/text_win32.h"
#include "platform/thread.h"

namespace varnel::platform {

struct NativeThread::State {
  HANDLE handle = nullptr;
};

NativeThread::NativeThread(std::unique_ptr<State> state) : state_(std::move(state)) {}
NativeThread::NativeThread(NativeThread&&) noexcept = default;
NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
  if (this != &other) {
    // Closing the handle of a running thread detaches it.
    if (state_ && state_->handle != nullptr) CloseHandle(state_->handle);
    state_ = std::move(other.state_);
  }
  return *this;
}
NativeThread::~NativeThread() {
  if (state_ && state_->handle != nullptr) CloseHandle(state_->handle);
}

void NativeThread::join() {
  if (!state_ || state_->handle == nullptr) return;
  WaitForSingleObject(state_->handle, INFINITE);
  CloseHandle(state_->handle);
  state_->handle = nullptr;
}

namespace {

struct Start {
  std::string name;
  std::function<void()> work;
};

// SetThreadDescription, where the system has it (Windows 10 1607 and later);
// looked up once, so the program still starts on a system without it.
using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
SetDescription set_thread_description() {
  static SetDescription const found = [] {
    HMODULE const kernel = GetModuleHandleW(L"kernel32.dll");
    FARPROC const address = kernel != nullptr ? GetProcAddress(kernel, "SetThreadDescription") : nullptr;
    return reinterpret_cast<SetDescription>(reinterpret_cast<void*>(address));
  }();
  return found;
}

unsigned __stdcall thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty()) {
    if (SetDescription const set = set_thread_description()) (void)set(GetCurrentThread(), win32::to_utf16(start->name).c_str());
  }
  start->work();
  return 0;
}

std::string describe_errno(int error) {
  return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace

Outcome<NativeThread> spawn_native(ThreadOptions options, std::function<void()> work) {
  // The size is the stack's reservation, exactly as asked (the system rounds
  // it up to its allocation granularity, 64 KiB); without it the executable's
  // default applies.
  unsigned stack = 0;
  unsigned flags = 0;
  if (options.stack_bytes) {
    if (*options.stack_bytes == 0 || *options.stack_bytes > std::numeric_limits<unsigned>::max()) {
      return Err{"stack size " + std::to_string(*options.stack_bytes) + " bytes: " + describe_errno(EINVAL)};
    }
    stack = static_cast<unsigned>(*options.stack_bytes);
    flags = STACK_SIZE_PARAM_IS_A_RESERVATION;
  }
  auto start = std::make_unique<Start>(Start{std::move(options.name), std::move(work)});
  // _beginthreadex rather than CreateThread, so the C runtime's per-thread
  // state is set up and freed with the thread.
  std::uintptr_t const handle = _beginthreadex(nullptr, stack, thread_main, start.get(), flags, nullptr);
  if (handle == 0) {
    int const error = errno;
    return Err{describe_errno(error)};
  }
  start.release();  // now owned by the new thread
  auto state = std::make_unique<NativeThread::State>();
  state->handle = reinterpret_cast<HANDLE>(handle);
  return NativeThread(std::move(state));
}

}  // namespace varnel::platform
