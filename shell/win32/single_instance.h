#pragma once
// The Windows back end's single instance: one instance per Windows session.
// The first process creates a named mutex and a hidden window that later
// launches find by its class and title; a later launch hands its working
// directory and arguments to that window in one WM_COPYDATA message and is
// then secondary. A Windows back end's claim_instance (shell/backend.h) is
// this class's claim, with the application's handle added to the callback.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/instance_role.h"

namespace varnel::shell::win32 {

// How often and how long a later launch looks for the running instance's
// window (which the instance creates just after its mutex), and how long it
// waits for the instance to take the message.
inline constexpr int WINDOW_SEARCH_ATTEMPTS = 40;
inline constexpr std::chrono::milliseconds WINDOW_SEARCH_INTERVAL{25};
inline constexpr std::chrono::milliseconds HAND_OVER_TIMEOUT{10'000};

// Called in the running instance for each later launch, with its arguments
// (program path first) and working directory, in UTF-8.
using LaunchReceiver = std::function<void(std::vector<std::string> arguments, std::string working_directory)>;

class SingleInstance {
 public:
  SingleInstance() = default;
  // Lets go of the window and the mutex: the next launch becomes the
  // instance. On the thread that claimed (a window is destroyed by its own
  // thread).
  ~SingleInstance();
  // The window refers to this object, so it stays where it is.
  SingleInstance(SingleInstance const&) = delete;
  SingleInstance& operator=(SingleInstance const&) = delete;

  // Makes this process the application's instance in the Windows session, or
  // hands this launch to the one that runs. Primary: this object holds the
  // mutex and the window, and `receiver` runs for each later launch on the
  // calling thread, from its message loop: a message another process sends
  // to a window is delivered on the thread that created the window, and only
  // while that thread takes messages (GetMessageW, PeekMessageW), so never
  // in the middle of the loop's other work. Secondary: this launch was
  // handed over, or no window of the running instance was found within
  // WINDOW_SEARCH_ATTEMPTS tries, or it did not take the message in time;
  // the caller ends the process either way. An error when the mutex or the
  // window cannot be made, or when this object already claimed.
  [[nodiscard]] Outcome<InstanceRole> claim(std::string_view identifier, LaunchReceiver receiver);

 private:
  friend struct MessageWindow;
  void* mutex_ = nullptr;   // HANDLE
  void* window_ = nullptr;  // HWND
  std::wstring window_class_;
  LaunchReceiver receiver_;
};

}  // namespace varnel::shell::win32
