#include "shell/components.h"

namespace varnel::shell {

// NOTE: the components hold their settings and start without doing more for
// now: the desktop behaviour of single instance (session-bus uniqueness),
// window state (".window-state.json") and the components' page scripts comes
// with their own change. open_in_browser, reveal_in_file_manager and
// show_notification already work while the opener and notification
// components are registered.

Outcome<> SingleInstanceComponent::start(AppHandle const& /*app*/) { return Ok{}; }
Outcome<> WindowStateComponent::start(AppHandle const& /*app*/) { return Ok{}; }
Outcome<> NotificationComponent::start(AppHandle const& /*app*/) { return Ok{}; }
Outcome<> OpenerComponent::start(AppHandle const& /*app*/) { return Ok{}; }

std::unique_ptr<Component> single_instance_component(SecondInstanceCallback callback) {
  return std::make_unique<SingleInstanceComponent>(std::move(callback));
}
std::unique_ptr<Component> window_state_component(WindowStateSettings settings) {
  return std::make_unique<WindowStateComponent>(std::move(settings));
}
std::unique_ptr<Component> notification_component(NotificationSettings settings) {
  return std::make_unique<NotificationComponent>(settings);
}
std::unique_ptr<Component> opener_component(OpenerSettings settings) {
  return std::make_unique<OpenerComponent>(settings);
}

}  // namespace varnel::shell
