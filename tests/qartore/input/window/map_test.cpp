// Window keys as key codes: characters by their first character, named keys
// by meaning, Tab as BackTab under Shift, the space bar and unknown named
// keys as `Other`; the browser-back key as a `Back` packet on its first press.
#include <gtest/gtest.h>

#include "qartore/input/window/map.hpp"

namespace {

using namespace qartore::input;
using namespace qartore::input::window;

std::string code_text(const WindowKey& key, Modifiers m = {}) {
  const auto code = map_window_key_code(key, m);
  return code ? qartore::core::debug(*code) : "none";
}

TEST(MapWindowKey, Codes) {
  const struct {
    WindowKey key;
    Modifiers modifiers;
    const char* code;
  } cases[] = {
      {WindowKey::character("a"), {}, "Char(\"a\")"},
      {WindowKey::character("éx"), {}, "Char(\"é\")"},
      {WindowKey::character(""), {}, "none"},
      {WindowKey::of(WindowNamedKey::Enter), {}, "Named(Enter)"},
      {WindowKey::of(WindowNamedKey::ArrowLeft), {}, "Named(Left)"},
      {WindowKey::of(WindowNamedKey::PageDown), {}, "Named(PageDown)"},
      {WindowKey::of(WindowNamedKey::Escape), {}, "Named(Escape)"},
      {WindowKey::of(WindowNamedKey::Tab), {}, "Named(Tab)"},
      {WindowKey::of(WindowNamedKey::Tab), {false, true, false}, "Named(BackTab)"},
      {WindowKey::function(1), {}, "Named(F(1))"},
      {WindowKey::function(12), {}, "Named(F(12))"},
      {WindowKey::function(13), {}, "Named(Other(\"F13\"))"},
      {WindowKey::other("Space"), {}, "Named(Other(\"Space\"))"},
      {WindowKey::other("CapsLock"), {}, "Named(Other(\"CapsLock\"))"},
      {WindowKey::unidentified(), {}, "none"},
      {WindowKey::dead(), {}, "none"},
  };
  for (const auto& c : cases) EXPECT_EQ(code_text(c.key, c.modifiers), c.code);
}

TEST(MapWindowKey, BrowserBackIsBackOnItsFirstPress) {
  const WindowKey back = WindowKey::of(WindowNamedKey::BrowserBack);
  EXPECT_EQ(map_window_semantic_key_packet(back, false), InputPacket{InputPacket::Back{}});
  EXPECT_EQ(map_window_semantic_key_packet(back, true), std::nullopt);
  EXPECT_EQ(map_window_semantic_key_packet(WindowKey::of(WindowNamedKey::Escape), false), std::nullopt);
  EXPECT_EQ(map_window_semantic_key_packet(WindowKey::other("Space"), false), std::nullopt);
}

}  // namespace
