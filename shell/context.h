#pragma once
// The record that describes the application to the shell: settings, package
// details, default window icon, access table and embedded-asset provider.
// Built once before the application exists; owned by the shell afterwards.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/access.h"
#include "shell/assets.h"

namespace varnel::shell {

struct AppSettings {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the app's folders and bus name
  std::string csp;         // the policy of the local pages
  std::filesystem::path frontend_folder;
  std::vector<std::string> icons;  // packaging icon files
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none
  friend bool operator==(SemanticVersion const&, SemanticVersion const&) = default;
};

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// An image of width x height pixels, four bytes per pixel (red, green, blue,
// alpha), rows top to bottom.
struct Icon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

struct AppContext {
  AppSettings settings;
  PackageDetails package;
  std::optional<Icon> default_window_icon;
  AccessTable access;
  std::unique_ptr<EmbeddedAssets> assets;
};

}  // namespace varnel::shell
