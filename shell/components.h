#pragma once
// The four desktop components the program registers, each held by the shell
// under its name: single instance, window state, notifications, opener.
// Their settings are fixed here; their desktop behaviour grows behind the
// same objects.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.h"

namespace varnel::shell {

inline constexpr std::string_view SINGLE_INSTANCE_COMPONENT = "single-instance";
inline constexpr std::string_view WINDOW_STATE_COMPONENT = "window-state";
inline constexpr std::string_view NOTIFICATION_COMPONENT = "notification";
inline constexpr std::string_view OPENER_COMPONENT = "opener";

// Called in the running instance, on the main thread, for each later launch,
// with that launch's arguments (program path first) and working directory.
using SecondInstanceCallback =
    std::function<void(AppHandle const& app, std::vector<std::string> arguments, std::string working_directory)>;

class SingleInstanceComponent final : public Component {
 public:
  explicit SingleInstanceComponent(SecondInstanceCallback callback) : callback_(std::move(callback)) {}
  std::string_view name() const override { return SINGLE_INSTANCE_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  SecondInstanceCallback const& callback() const { return callback_; }

 private:
  SecondInstanceCallback callback_;
};

// The aspects of a window the window-state component saves and restores.
enum class StateFlags : std::uint8_t {
  size = 1U << 0U,
  position = 1U << 1U,
  maximized = 1U << 2U,
  visible = 1U << 3U,
  decorations = 1U << 4U,
  fullscreen = 1U << 5U,
  all = 0x3FU,
};

struct WindowStateSettings {
  std::string filename = ".window-state.json";  // in the app's configuration folder
  StateFlags state_flags = StateFlags::all;
  std::vector<std::string> denylist;            // windows never saved
  std::vector<std::string> skip_initial_state;  // windows never restored
};

class WindowStateComponent final : public Component {
 public:
  explicit WindowStateComponent(WindowStateSettings settings) : settings_(std::move(settings)) {}
  std::string_view name() const override { return WINDOW_STATE_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  WindowStateSettings const& settings() const { return settings_; }

 private:
  WindowStateSettings settings_;
};

struct NotificationSettings {};

// Shows desktop notifications (show_notification needs it registered).
class NotificationComponent final : public Component {
 public:
  explicit NotificationComponent(NotificationSettings settings) : settings_(settings) {}
  std::string_view name() const override { return NOTIFICATION_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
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
// (open_in_browser and reveal_in_file_manager need it registered).
class OpenerComponent final : public Component {
 public:
  explicit OpenerComponent(OpenerSettings settings) : settings_(settings) {}
  std::string_view name() const override { return OPENER_COMPONENT; }
  Outcome<> start(AppHandle const& app) override;
  OpenerSettings const& settings() const { return settings_; }

 private:
  OpenerSettings settings_;
};

std::unique_ptr<Component> single_instance_component(SecondInstanceCallback callback);
std::unique_ptr<Component> window_state_component(WindowStateSettings settings);
std::unique_ptr<Component> notification_component(NotificationSettings settings = {});
std::unique_ptr<Component> opener_component(OpenerSettings settings = {});

}  // namespace varnel::shell
