// Runs the Windows single instance as a program would, for
// single_instance_test.py, which starts it several times under wine:
//
//   primary <id> <record> <launches>  claims the instance, runs a message loop
//       and records each later launch to <record>; ends with 0 after
//       <launches> of them (3 when none came within a minute).
//   second <id> [arguments...]        a later launch: claims, and like the
//       single-instance component ends with 0 when it is secondary (2 when it
//       became the instance, 4 on an error).
//   hold-mutex <id> <record> <ms>     holds the instance's mutex, without a
//       window, for <ms> milliseconds.
//   send <id> <case>                  sends the instance's window a malformed
//       WM_COPYDATA; ends with 0 when the window refused it, 1 when it took
//       it, 2 when there was no window or no answer.
//
// <record> gets "ready" once the instance (or mutex) is held, then one line
// per launch: "launch", "loop" or "other" (the thread it arrived on, against
// the thread that claimed and runs the loop), the working directory and each
// argument, each as ":" and its UTF-8 bytes in hex.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "shell/win32/hand_over.h"
#include "shell/win32/single_instance.h"

namespace {

using varnel::shell::InstanceRole;
namespace win32 = varnel::shell::win32;

std::wstring wide(std::string_view text) {
  std::wstring out;
  for (char c : text) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));  // ASCII names
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out = ":";
  for (char c : bytes) {
    auto const b = static_cast<unsigned char>(c);
    out += digits[b >> 4U];
    out += digits[b & 0xFU];
  }
  return out;
}

void record(char const* path, std::string const& line) {
  std::FILE* file = std::fopen(path, "ab");
  if (file == nullptr) std::exit(5);
  std::fputs((line + "\n").c_str(), file);
  std::fclose(file);
}

int primary(char const* id, char const* record_path, int expected) {
  DWORD const loop_thread = GetCurrentThreadId();
  int received = 0;
  win32::SingleInstance instance;
  auto const role = instance.claim(id, [&](std::vector<std::string> arguments, std::string working_directory) {
    std::string line = "launch ";
    line += GetCurrentThreadId() == loop_thread ? "loop" : "other";
    line += " " + hex(working_directory);
    for (auto const& argument : arguments) line += " " + hex(argument);
    record(record_path, line);
    if (++received == expected) PostQuitMessage(0);
  });
  if (!role) {
    std::fprintf(stderr, "claim: %s\n", role.error().c_str());
    return 4;
  }
  if (*role != InstanceRole::primary) return 2;
  record(record_path, "ready");
  SetTimer(nullptr, 0, 60'000, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message == WM_TIMER) return 3;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

int second(char const* id) {
  win32::SingleInstance instance;
  auto const role = instance.claim(id, {});
  if (!role) {
    std::fprintf(stderr, "claim: %s\n", role.error().c_str());
    return 4;
  }
  if (*role == InstanceRole::primary) return 2;
  // What the single-instance component does with a secondary role.
  std::fflush(nullptr);
  std::exit(EXIT_SUCCESS);
}

int hold_mutex(char const* id, char const* record_path, DWORD milliseconds) {
  HANDLE const mutex = CreateMutexW(nullptr, FALSE, wide(win32::instance_names(id).mutex).c_str());
  if (mutex == nullptr || GetLastError() == ERROR_ALREADY_EXISTS) return 2;
  record(record_path, "ready");
  Sleep(milliseconds);
  CloseHandle(mutex);
  return 0;
}

int send(char const* id, std::string_view which) {
  auto const names = win32::instance_names(id);
  HWND const window = FindWindowW(wide(names.window_class).c_str(), wide(names.window_title).c_str());
  if (window == nullptr) return 2;
  std::string const valid = *win32::encode_hand_over({{"probe.exe", "malformed"}, "C:\\"});
  ULONG_PTR tag = win32::HAND_OVER_TAG;
  std::string bytes;
  if (which == "wrong-tag") {
    tag = win32::HAND_OVER_TAG + 1;
    bytes = valid;
  } else if (which == "no-bytes") {
    bytes.clear();
  } else if (which == "count-past-end") {
    bytes = valid;
    bytes[0] = '\x7F';
  } else if (which == "left-over") {
    bytes = valid + "x";
  } else if (which == "not-utf8") {
    bytes = std::string("\x02\0\0\0\xC3\x28", 6);
  } else {
    return 9;
  }
  COPYDATASTRUCT data{};
  data.dwData = tag;
  data.cbData = static_cast<DWORD>(bytes.size());
  data.lpData = bytes.empty() ? nullptr : bytes.data();
  DWORD_PTR answer = 0;
  if (SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10'000, &answer) ==
      0) {
    return 2;
  }
  return answer == FALSE ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> const args(argv, argv + argc);
  if (argc >= 5 && args[1] == "primary") return primary(argv[2], argv[3], std::atoi(argv[4]));
  if (argc >= 3 && args[1] == "second") return second(argv[2]);
  if (argc >= 5 && args[1] == "hold-mutex") {
    return hold_mutex(argv[2], argv[3], static_cast<DWORD>(std::strtoul(argv[4], nullptr, 10)));
  }
  if (argc >= 4 && args[1] == "send") return send(argv[2], args[3]);
  std::fprintf(stderr, "usage: see the head of single_instance_probe.cpp\n");
  return 9;
}
