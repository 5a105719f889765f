#include "shell/win32/single_instance.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include <memory>
#include <optional>
#include <thread>

#include "platform/text_win32.h"
#include "shell/win32/hand_over.h"

namespace varnel::shell::win32 {

namespace {

// A lone surrogate (which Windows allows in names) becomes U+FFFD, so that
// every launch can be handed over.
using platform::win32::to_utf16;
using platform::win32::to_utf8;

std::string system_error(char const* what, DWORD code) {
  return std::string(what) + " failed (error " + std::to_string(code) + ")";
}

// This process's launch: its command line split as the C runtime splits it,
// and its working directory.
Launch this_launch() {
  Launch launch;
  int count = 0;
  std::unique_ptr<LPWSTR, decltype(&LocalFree)> const argv(CommandLineToArgvW(GetCommandLineW(), &count),
                                                         &LocalFree);
  if (argv) {
    for (int i = 0; i < count; ++i) launch.arguments.push_back(to_utf8(argv.get()[i]));
  }
  DWORD const needed = GetCurrentDirectoryW(0, nullptr);
  if (needed > 0) {
    std::wstring folder(needed, L'\0');
    DWORD const written = GetCurrentDirectoryW(needed, folder.data());
    folder.resize(written < needed ? written : 0);
    launch.working_directory = to_utf8(folder);
  }
  return launch;
}

// Looks for the running instance's window: it is created just after the
// mutex, so a launch that finds the mutex may be a moment early.
HWND find_instance_window(std::wstring const& window_class, std::wstring const& title) {
  for (int attempt = 1;; ++attempt) {
    if (HWND const window = FindWindowW(window_class.c_str(), title.c_str()); window != nullptr) return window;
    if (attempt == WINDOW_SEARCH_ATTEMPTS) return nullptr;
    std::this_thread::sleep_for(WINDOW_SEARCH_INTERVAL);
  }
}

// Hands this launch to the instance that owns `window`. The outcome changes
// nothing: a later launch ends either way.
void hand_over(HWND window) {
  // The running instance brings its window to the front for this launch;
  // Windows lets it only when the process the user started allows it.
  DWORD process = 0;
  if (GetWindowThreadProcessId(window, &process) != 0) AllowSetForegroundWindow(process);
  auto const bytes = encode_hand_over(this_launch());
  if (!bytes) return;
  COPYDATASTRUCT data{};
  data.dwData = HAND_OVER_TAG;
  data.cbData = static_cast<DWORD>(bytes->size());
  data.lpData = const_cast<char*>(bytes->data());  // NOLINT: the message only reads it
  DWORD_PTR answer = 0;
  SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL,
                      static_cast<UINT>(HAND_OVER_TIMEOUT.count()), &answer);
}

}  // namespace

// The window procedure of the instance's hidden window.
struct MessageWindow {
  // An exception escaping here would unwind through the system's frames;
  // noexcept ends the process instead.
  static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (message == WM_NCCREATE) {
      auto const* create = reinterpret_cast<CREATESTRUCTW const*>(lparam);
      SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_COPYDATA) {
      auto* instance = reinterpret_cast<SingleInstance*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      return instance != nullptr && receive(*instance, reinterpret_cast<COPYDATASTRUCT const*>(lparam)) ? TRUE
                                                                                                       : FALSE;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }

  // Any process of the session may send this window a WM_COPYDATA: only a
  // message with the hand-over's tag and well-formed bytes reaches the
  // receiver. The system has copied the bytes into this process, and they
  // stay valid until this returns.
  static bool receive(SingleInstance& instance, COPYDATASTRUCT const* data) {
    if (data == nullptr || data->dwData != HAND_OVER_TAG) return false;
    if (data->cbData == 0 || data->lpData == nullptr || data->cbData > HAND_OVER_MAX_BYTES) return false;
    auto launch = decode_hand_over(std::string_view(static_cast<char const*>(data->lpData), data->cbData));
    if (!launch) return false;
    if (instance.receiver_) instance.receiver_(std::move(launch->arguments), std::move(launch->working_directory));
    return true;
  }
};

SingleInstance::~SingleInstance() {
  if (window_ != nullptr) DestroyWindow(static_cast<HWND>(window_));
  if (!window_class_.empty()) UnregisterClassW(window_class_.c_str(), GetModuleHandleW(nullptr));
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

Outcome<InstanceRole> SingleInstance::claim(std::string_view identifier, LaunchReceiver receiver) {
  if (mutex_ != nullptr) return Err{std::string("the single instance is already claimed")};
  InstanceNames const names = instance_names(identifier);
  std::wstring const window_class = to_utf16(names.window_class);
  std::wstring const window_title = to_utf16(names.window_title);

  // A name without a "Global\" prefix lives in the session's own namespace:
  // one instance per Windows session.
  HANDLE const mutex = CreateMutexW(nullptr, FALSE, to_utf16(names.mutex).c_str());
  DWORD const created = GetLastError();
  if (mutex == nullptr && created != ERROR_ACCESS_DENIED) return Err{system_error("CreateMutexW", created)};
  // The mutex exists already (access denied: it exists, made by a process
  // this one may not open, such as an elevated instance).
  if (mutex == nullptr || created == ERROR_ALREADY_EXISTS) {
    if (mutex != nullptr) CloseHandle(mutex);
    if (HWND const window = find_instance_window(window_class, window_title); window != nullptr) hand_over(window);
    return InstanceRole::secondary;
  }
  mutex_ = mutex;

  HINSTANCE const module = GetModuleHandleW(nullptr);
  WNDCLASSEXW window_class_info{};
  window_class_info.cbSize = sizeof window_class_info;
  window_class_info.lpfnWndProc = &MessageWindow::procedure;
  window_class_info.hInstance = module;
  window_class_info.lpszClassName = window_class.c_str();
  if (RegisterClassExW(&window_class_info) == 0) return Err{system_error("RegisterClassExW", GetLastError())};
  window_class_ = window_class;
  // A hidden top-level window rather than a message-only one: FindWindowW
  // finds only top-level windows. It is never shown and never activated.
  HWND const window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, window_class.c_str(),
                                      window_title.c_str(), WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, module, this);
  if (window == nullptr) return Err{system_error("CreateWindowExW", GetLastError())};
  window_ = window;
  receiver_ = std::move(receiver);
  return InstanceRole::primary;
}

}  // namespace varnel::shell::win32
