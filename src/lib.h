#pragma once
// Start-up: the program's entry, the assembly of the application and the
// handling of a second launch.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/thread.h"
#include "shell/shell.h"

namespace varnel {

// Written before ": " and the error when the application cannot be built.
inline constexpr std::string_view START_FAILURE_MESSAGE = "Varnel を起動できませんでした";
// Written before ": " and the system's error when the context thread cannot start.
inline constexpr std::string_view THREAD_FAILURE_MESSAGE = "unable to create thread with 8MiB stack";
// The context thread's stack: exactly 8 MiB.
inline constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8'388'608;
inline constexpr std::string_view CONTEXT_THREAD_NAME = "varnel-context";

// Starts the context thread: given the thread's options and its work, a
// handle to join for the context, or the system's error text.
using ContextThreadSpawner = std::function<Outcome<platform::JoinHandle<shell::AppContext>>(
    platform::ThreadOptions, std::function<shell::AppContext()>)>;

// The program's entry: calls run.
[[noreturn]] void program_entry();

// Assembles the application (components, context, command handler, setup
// hook), hands it to the shell and runs the event loop; never returns. Each
// start-up failure writes its message to the standard error stream and aborts.
// The context thread is started by platform::spawn_thread.
[[noreturn]] void run();
// The same with the context thread started through `spawn` (tests watch or
// fail the start through it).
[[noreturn]] void run(ContextThreadSpawner const& spawn);

// Registers the four components in their order, with their settings:
// single instance (on_second_instance), window state, notification, opener.
void register_components(shell::AppBuilder& builder);

// The single-instance component's callback: brings the main window to the
// front; the later launch's arguments and folder are not used.
void on_second_instance(shell::AppHandle const& app, std::vector<std::string> arguments,
                        std::string working_directory);

// Restores, shows and focuses the main window, in that order, each whatever
// the one before gave; nothing when there is no main window. Any thread.
void focus_main_window(shell::AppHandle const& app);

}  // namespace varnel
