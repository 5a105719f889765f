#include "shell/components.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "shell/backend.h"
#include "shell/page_scripts/link_click.h"
#include "shell/page_scripts/notification.h"

namespace varnel::shell {

namespace {

bool listed(std::vector<std::string> const& labels, std::string_view label) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

}  // namespace

// --- single instance ----------------------------------------------------------------

Outcome<> SingleInstanceComponent::start(AppHandle const& app) {
  auto role = app.backend().claim_instance(callback_);
  if (!role) return Err{role.error()};
  if (*role == InstanceRole::secondary) {
    // The launch now belongs to the running instance: this process ends here,
    // before the other components start and before any window exists.
    std::fflush(nullptr);
    std::exit(EXIT_SUCCESS);
  }
  return Ok{};
}

// --- window state -------------------------------------------------------------------

Outcome<> WindowStateComponent::start(AppHandle const& app) {
  Backend& backend = app.backend();
  auto const folder = backend.user_config_folder();
  if (folder.empty()) return Ok{};  // nowhere to keep the file: every start is a first start
  file_ = folder / app_folder_name(backend.context().settings.identifier) / settings_.filename;
  states_ = read_window_states(file_);
  return Ok{};
}

void WindowStateComponent::window_created(AppHandle const& app, std::string_view label) {
  if (listed(settings_.skip_initial_state, label)) return;
  auto const saved = states_.find(label);
  if (saved == states_.end()) return;
  Backend& backend = app.backend();
  auto const plan = plan_restore(saved->second, settings_.state_flags, backend.display_layout());
  (void)backend.apply_window_state(label, plan);  // a window that cannot be restored opens as new
}

void WindowStateComponent::window_closing(AppHandle const& app, std::string_view label) {
  if (listed(settings_.denylist, label)) return;
  auto state = app.backend().window_state(label);
  if (!state) return;
  states_.insert_or_assign(std::string(label), *state);
  changed_ = true;
}

void WindowStateComponent::exiting(AppHandle const& /*app*/) {
  if (file_.empty() || !changed_) return;
  // NOTE: a file that cannot be written is left as it was; the next start
  // restores what it holds.
  (void)write_window_states(file_, states_);
  changed_ = false;
}

// --- notifications and opener -------------------------------------------------------

Outcome<> NotificationComponent::start(AppHandle const& /*app*/) { return Ok{}; }

std::vector<std::string> NotificationComponent::page_scripts() const { return {std::string(NOTIFICATION_SCRIPT)}; }

Outcome<> OpenerComponent::start(AppHandle const& /*app*/) { return Ok{}; }

std::vector<std::string> OpenerComponent::page_scripts() const {
  if (!settings_.link_click_handling) return {};
  return {std::string(LINK_CLICK_SCRIPT)};
}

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
