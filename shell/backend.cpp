// What every back end shares: the components it holds, the names it gives
// its folders and its errors, and the desktop work of a back end without a
// desktop.

#include "shell/backend.h"

namespace varnel::shell {

Component const* Backend::component(std::string_view name) const {
  for (auto const& c : components_) {
    if (c->name() == name) return c.get();
  }
  return nullptr;
}

std::vector<std::string> Backend::component_page_scripts() const {
  std::vector<std::string> scripts;
  for (auto const& c : components_) {
    for (auto& s : c->page_scripts()) scripts.push_back(std::move(s));
  }
  return scripts;
}

// --- what a back end without a desktop does -------------------------------------

Outcome<InstanceRole> Backend::claim_instance(SecondInstanceCallback /*on_second_launch*/) {
  return InstanceRole::primary;
}
std::filesystem::path Backend::user_config_folder() const { return {}; }
DisplayLayout Backend::display_layout() { return {}; }
Outcome<WindowState> Backend::window_state(std::string_view /*label*/) {
  return Err{std::string("this back end keeps no window state")};
}
Outcome<> Backend::apply_window_state(std::string_view /*label*/, RestorePlan const& /*plan*/) {
  return Err{std::string("this back end keeps no window state")};
}

// --- names --------------------------------------------------------------------------

std::string app_folder_name(std::string_view identifier) {
  return identifier.empty() ? std::string("varnel") : std::string(identifier);
}

std::string no_window(std::string_view label) { return "no window labelled \"" + std::string(label) + "\""; }

}  // namespace varnel::shell
