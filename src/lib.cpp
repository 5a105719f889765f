// Start-up: program_entry -> run. The components in their order, the
// application context built on a thread of its own with an 8 MiB stack, the
// build, and the event loop.

#include "src/lib.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "config/app_context.h"
#include "config/start_page_assets.h"
#include "platform/thread.h"
#include "shell/components.h"
#include "src/fatal.h"
#include "src/main_window.h"
#include "src/notices.h"

namespace varnel {

namespace {

// Builds the application context on the context thread and waits for it: a
// failure inside the thread ends the process from there.
shell::AppContext build_context(ContextThreadSpawner const& spawn) {
  auto thread = spawn(platform::ThreadOptions{std::string(CONTEXT_THREAD_NAME), CONTEXT_THREAD_STACK_BYTES},
                      [assets = config::start_page_assets()]() { return config::context_thread_main(assets); });
  if (!thread) abort_with(THREAD_FAILURE_MESSAGE, thread.error());
  return std::move(thread).value().join();
}

}  // namespace

void program_entry() { run(); }

void register_components(shell::AppBuilder& builder) {
  builder.add_plugin(shell::single_instance_component(on_second_instance));
  builder.add_plugin(shell::window_state_component(shell::WindowStateSettings{
      .filename = ".window-state.json",
      .state_flags = shell::StateFlags::all,
      .denylist = {},
      .skip_initial_state = {},
  }));
  builder.add_plugin(shell::notification_component());
  builder.add_plugin(shell::opener_component());
}

void run() {
  run([](platform::ThreadOptions options, std::function<shell::AppContext()> work) {
    return platform::spawn_thread(std::move(options), std::move(work));
  });
}

void run(ContextThreadSpawner const& spawn) {
  // 1. The builder with the shell's defaults; 2.-5. the components.
  shell::AppBuilder builder;
  register_components(builder);
  // 6. The context, on its own thread, joined at once.
  shell::AppContext context = build_context(spawn);
  // 7. The build: event loop, core parts, then the components in order.
  auto app = std::move(builder).build(std::move(context), dispatch_command, setup_main_window);
  if (!app) abort_with(START_FAILURE_MESSAGE, app.error());
  // 8. The loop; setup_main_window runs once when it is ready.
  shell::run_app(std::move(app).value());
}

}  // namespace varnel
