#pragma once
// Test support: an application on the in-memory shell with the main window
// set up, and the operations made so far cleared.

#include <gtest/gtest.h>

#include "shell/fake/fake.h"
#include "src/main_window.h"

namespace varnel::test {

struct WithMainWindow : ::testing::Test {
  shell::App app = shell::fake::build_app();
  shell::AppHandle handle = app.handle();
  shell::fake::FakeBackend& fake = shell::fake::backend_of(handle);

  void SetUp() override {
    ASSERT_TRUE(setup_main_window(app));
    fake.clear_operations();
  }
};

}  // namespace varnel::test
