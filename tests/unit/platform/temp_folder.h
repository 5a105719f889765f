#pragma once
// A fresh folder under the system's temporary folder for one test, removed
// afterwards, with helpers to write and read whole files.

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/random.h"

namespace varnel::platform {

struct TempFolder : ::testing::Test {
  std::filesystem::path dir;

  void SetUp() override {
    std::array<std::uint8_t, 8> random{};
    ASSERT_TRUE(random_bytes(random).has_value());
    std::string name = "varnel-files-";
    for (auto b : random) name += "0123456789abcdef"[b & 15U];
    dir = std::filesystem::temp_directory_path() / name;
    ASSERT_TRUE(std::filesystem::create_directory(dir));
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static void write(std::filesystem::path const& path, std::string const& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(std::filesystem::path const& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // How many entries `folder` holds.
  static std::ptrdiff_t entries(std::filesystem::path const& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  }
};

}  // namespace varnel::platform
