#pragma once
// What a back end of the shell implements. The routing of requests between
// threads, the checks every back end shares and the build order live in
// shell/shell.cpp; a back end supplies the event loop and the native windows.
// The program never includes this header.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/components.h"
#include "shell/instance_role.h"
#include "shell/shell.h"
#include "shell/window_state_file.h"

namespace varnel::shell {

// What the builder hands a back end.
struct BackendOptions {
  HardwareAcceleration hardware_acceleration = DEFAULT_HARDWARE_ACCELERATION;
};

class Backend {
 public:
  virtual ~Backend() = default;

  // --- build (main thread) -------------------------------------------------
  // Creates the event loop on the calling thread, which becomes the main
  // thread, and prepares the engine from context() (set before this call).
  virtual Outcome<> init() = 0;
  // Runs the loop until it ends; the setup hook runs once when it is ready.
  // Returns the process exit status.
  virtual int run(App& app) = 0;
  // The application object is going away without run (tests): drop the
  // windows and anything else that holds handles to this back end.
  virtual void release() {}

  // --- any thread ----------------------------------------------------------
  virtual bool on_main_thread() const = 0;
  // Queues `work` for the main thread, after earlier posted work. False when
  // the loop can no longer take work (the application is ending).
  virtual bool post(std::function<void()> work) = 0;
  // Whether a window with `label` exists now.
  virtual bool has_window(std::string_view label) const = 0;

  // --- main thread only ----------------------------------------------------
  virtual Outcome<> create_window(WindowSettings settings) = 0;
  virtual Outcome<> restore_window(std::string_view label) = 0;
  virtual Outcome<> show_window(std::string_view label) = 0;
  virtual Outcome<> focus_window(std::string_view label) = 0;
  virtual Outcome<bool> window_has_focus(std::string_view label) = 0;
  virtual Outcome<> set_window_badge(std::string_view label, std::optional<std::uint32_t> count) = 0;
  virtual Outcome<url::Url> webview_url(std::string_view label) = 0;
  virtual Outcome<> navigate_webview(std::string_view label, url::Url const& target) = 0;
  // `address` is already checked: an http, https, mailto or tel URL.
  virtual Outcome<> open_in_browser(std::string const& address) = 0;
  virtual Outcome<> reveal_in_file_manager(std::filesystem::path const& path) = 0;
  virtual Outcome<> show_notification(Notification const& notification) = 0;

  // --- the components' desktop work (main thread) --------------------------
  // Defaults (shell/backend.cpp) suit a back end without a desktop: every
  // process is its own instance, there is no configuration folder, and
  // windows have no state to save.
  //
  // Makes this process the application's one instance in the user's desktop
  // session, or hands this launch (its arguments and working directory) to
  // the instance that runs: secondary, also when that instance cannot be
  // reached. In the primary, `on_second_launch` runs on the main thread for
  // each later launch. Called during the build, before the loop runs.
  virtual Outcome<InstanceRole> claim_instance(SecondInstanceCallback on_second_launch);
  // The user's configuration folder ($XDG_CONFIG_HOME); empty when none.
  virtual std::filesystem::path user_config_folder() const;
  // Where windows may go on the screen.
  virtual DisplayLayout display_layout();
  // A window's state now (normal geometry, maximised, visible, ...).
  virtual Outcome<WindowState> window_state(std::string_view label);
  // Puts a window that has not been shown yet into a saved state; a plan that
  // is not visible keeps it hidden.
  virtual Outcome<> apply_window_state(std::string_view label, RestorePlan const& plan);

  // --- state the shell keeps for every back end (set during the build) -----
  AppContext const& context() const { return context_; }
  CommandHandler const& command_handler() const { return commands_; }
  // The component registered under `name`, or null; read-only after build.
  Component const* component(std::string_view name) const;
  std::vector<std::unique_ptr<Component>> const& components() const { return components_; }
  // Every component's page scripts, in registration order.
  std::vector<std::string> component_page_scripts() const;

 private:
  friend class AppBuilder;
  AppContext context_;
  CommandHandler commands_;
  std::vector<std::unique_ptr<Component>> components_;
};

// The name of the application's own folder under each of the user's base
// folders (configuration, data, cache): its identifier, or "varnel" for an
// application without one.
std::string app_folder_name(std::string_view identifier);

// The error of a window request for a label no open window has.
std::string no_window(std::string_view label);

// The back end linked into the program: shell/gtk in the executable,
// shell/fake in unit tests.
std::shared_ptr<Backend> create_backend(BackendOptions const& options);

}  // namespace varnel::shell
