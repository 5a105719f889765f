// The GTK back end's holders of GLib values: every reference taken is
// dropped exactly once, whichever way the holder is copied, moved, or gives
// its value up.

#include "shell/gtk/gobject_ptr.h"

#include <gtest/gtest.h>

#include <utility>

namespace varnel::shell::gtk {
namespace {

// A plain GObject that tells when it is finalized.
struct Tracked {
  GObject* object = static_cast<GObject*>(g_object_new(G_TYPE_OBJECT, nullptr));
  bool finalized = false;
  Tracked() { g_object_weak_ref(object, on_finalized, &finalized); }
  guint references() const { return finalized ? 0U : object->ref_count; }
  static void on_finalized(gpointer data, GObject* /*object*/) { *static_cast<bool*>(data) = true; }
};

TEST(GObjectPtr, CopiesHoldTheirOwnReferenceAndMovesTakeOver) {
  Tracked tracked;
  {
    auto held = GObjectPtr<GObject>::adopt(tracked.object);
    EXPECT_EQ(tracked.references(), 1U);
    {
      GObjectPtr<GObject> const copy = held;
      EXPECT_EQ(tracked.references(), 2U);
    }
    EXPECT_EQ(tracked.references(), 1U);
    GObjectPtr<GObject> moved = std::move(held);
    EXPECT_FALSE(held);
    EXPECT_EQ(tracked.references(), 1U);
    held = moved;  // copy assignment
    EXPECT_EQ(tracked.references(), 2U);
    held = GObjectPtr<GObject>();  // drops the old value
    EXPECT_EQ(tracked.references(), 1U);
  }
  EXPECT_TRUE(tracked.finalized);
}

TEST(GObjectPtr, RefLeavesTheOwnersReferenceAndReleaseHandsItsOwnOn) {
  Tracked tracked;
  {
    auto borrowed = GObjectPtr<GObject>::ref(tracked.object);
    EXPECT_EQ(tracked.references(), 2U);
  }
  EXPECT_EQ(tracked.references(), 1U);
  GObject* handed = nullptr;
  {
    auto held = GObjectPtr<GObject>::adopt(tracked.object);
    handed = held.release();
    EXPECT_FALSE(held);
  }
  EXPECT_EQ(tracked.references(), 1U);  // the receiver's now
  auto const adopted = GObjectPtr<GObject>::adopt(handed);
  EXPECT_EQ(adopted.get(), tracked.object);
  EXPECT_FALSE(GObjectPtr<GObject>::ref(nullptr));
}

TEST(GlibPtr, ErrorsArriveThroughTheOutParameterAndNameThemselves) {
  ErrorPtr none;
  EXPECT_STREQ(none.message(), "unknown error");
  ErrorPtr error;
  g_set_error_literal(error.out(), G_FILE_ERROR, G_FILE_ERROR_NOENT, "no such file");
  ASSERT_TRUE(error);
  EXPECT_STREQ(error.message(), "no such file");
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
}

TEST(GlibPtr, AReleasedValueIsTheReceiversToFree) {
  CharPtr text(g_strdup("folder"));
  char* handed = text.release();
  EXPECT_FALSE(text);
  CharPtr const adopted(handed);  // freed once, here
  EXPECT_STREQ(adopted.get(), "folder");

  VariantPtr const variant(g_variant_ref_sink(g_variant_new_string("x")));
  VariantPtr moved(g_variant_ref(variant.get()));
  VariantPtr const last = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_EQ(last.get(), variant.get());
}

}  // namespace
}  // namespace varnel::shell::gtk
