#pragma once
// The four desktop components the program registers, each held by the shell
// under its name: single instance, window state, notifications, opener. Each
// does its desktop work through the back end (shell/backend.h), so the same
// objects run on every back end.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"
#include "shell/window_state_file.h"

namespace varnel::shell {

inline constexpr std::string_view SINGLE_INSTANCE_COMPONENT = "single-instance";
inline constexpr std::string_view WINDOW_STATE_COMPONENT = "window-state";
inline constexpr std::string_view NOTIFICATION_COMPONENT = "notification";
inline constexpr std::string_view OPENER_COMPONENT = "opener";

// The commands the components' page scripts ask through the command bridge.
// Like every component command they start with "plugin:", and the access
// table decides whether a page may call them.
inline constexpr std::string_view NOTIFY_COMMAND = "plugin:notification.notify";
inline constexpr std::string_view NOTIFICATION_PERMISSION_COMMAND = "plugin:notification.request_permission";
inline constexpr std::string_view OPEN_ADDRESS_COMMAND = "plugin:opener.open_url";

// Called in the running instance, on the main thread, for each later launch,
// with that launch's arguments (program path first) and working directory.
using SecondInstanceCallback =
    std::function<void(AppHandle const& app, std::vector<std::string> arguments, std::string working_directory)>;

// One instance per desktop session. Started first, it decides whether this
// process is that instance: if another one runs, the launch is handed to it
// and this process ends with exit code 0, before the components after it
// start and before any window exists (also when the running instance cannot
// be reached). The running instance calls the callback for each later launch.
class SingleInstanceComponent final : public Component {
 public:
  explicit SingleInstanceComponent(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  std::string_view name() const override { return SINGLE_INSTANCE_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  SecondInstanceCallback const& callback() const { return callback_; }

 private:
  SecondInstanceCallback callback_;
};

struct WindowStateSettings {
  std::string filename = ".window-state.json";  // in the app's configuration folder
  StateFlags state_flags = StateFlags::all;
  std::vector<std::string> denylist;            // windows never saved
  std::vector<std::string> skip_initial_state;  // windows never restored
};

// Keeps each window's size, position, maximised, visible, decorations and
// full-screen state across starts, in <user configuration folder>/<application
// identifier>/<filename>. Reads the file when it starts, restores a window
// when the shell creates it, takes each window's state when it closes, and
// writes the file when the event loop ends normally. An abnormal end writes
// nothing; a missing or broken file means first-start defaults.
class WindowStateComponent final : public Component {
 public:
  explicit WindowStateComponent(WindowStateSettings settings) : settings_(std::move(settings)) {}
  std::string_view name() const override { return WINDOW_STATE_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  void window_created(AppHandle const& app, std::string_view label) override;
  void window_closing(AppHandle const& app, std::string_view label) override;
  void exiting(AppHandle const& app) override;
  WindowStateSettings const& settings() const { return settings_; }
  // The state file; empty when the back end has no configuration folder.
  std::filesystem::path const& file() const { return file_; }

 private:
  WindowStateSettings settings_;
  std::filesystem::path file_;
  WindowStates states_;  // read at start, updated as windows close
  bool changed_ = false;
};

struct NotificationSettings {};

// Shows desktop notifications (show_notification needs it registered). Its
// page script replaces the page's Notification interface: the permission
// reads "granted", and constructing a notification or requesting permission
// asks this component's commands, which only the access table can let through.
class NotificationComponent final : public Component {
 public:
  explicit NotificationComponent(NotificationSettings settings) : settings_(settings) {}
  std::string_view name() const override { return NOTIFICATION_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  std::vector<std::string> page_scripts() const override;
  NotificationSettings const& settings() const { return settings_; }

 private:
  NotificationSettings settings_;
};

struct OpenerSettings {
  // Whether clicks on links meant for a new window are sent to the
  // component's open-address command.
  bool link_click_handling = true;
};

// Opens addresses with the desktop's default handler and reveals files
// (open_in_browser and reveal_in_file_manager need it registered). Its page
// script turns a click meant for a new window on an http, https, mailto or
// tel link into a request to its open-address command.
class OpenerComponent final : public Component {
 public:
  explicit OpenerComponent(OpenerSettings settings) : settings_(settings) {}
  std::string_view name() const override { return OPENER_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  std::vector<std::string> page_scripts() const override;
  OpenerSettings const& settings() const { return settings_; }

 private:
  OpenerSettings settings_;
};

std::unique_ptr<Component> single_instance_component(SecondInstanceCallback callback);
std::unique_ptr<Component> window_state_component(WindowStateSettings settings);
std::unique_ptr<Component> notification_component(NotificationSettings settings = {});
std::unique_ptr<Component> opener_component(OpenerSettings settings = {});

}  // namespace varnel::shell
