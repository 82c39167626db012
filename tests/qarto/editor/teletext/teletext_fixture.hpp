// The Teletext workspace over one open service: a TTI of pages 100 and 101
// opened from a test store, the workspace shown, and helpers that write page
// bytes behind the history's back (set-up, not edits) and send the page view
// and the toolbar their events.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "qarto/editor/host/app.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qarto/editor/dispatch_fixture.hpp"

namespace editor_teletext_test {

using namespace editor_dispatch_test;
using qarto::editor::TeletextLayer;

struct TeletextWorld {
  TeletextWorld() {
    store.files["t/news.tti"] = "DE,news\nPN,10000\nOL,1,Hello\nPN,10100\nOL,2,World\n";
    auto opened = app.load_teletext_asset(store, "t/news.tti");
    EXPECT_TRUE(opened) << (opened ? "" : opened.error());
    app.active_workspace = static_cast<std::uint32_t>(qarto::editor::Workspace::Teletext);
  }

  qartore::teletext::PageRecord& page() { return app.teletext.model->service.pages.at(app.teletext.page_index); }
  // Bytes from column `x` on, written straight into the page.
  void set_bytes(std::size_t row, std::size_t x, std::vector<std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) page().rows.at(row).at(x + i) = bytes[i];
  }
  std::vector<std::uint8_t> bytes(std::size_t row, std::size_t x, std::size_t count) {
    const auto& r = page().rows.at(row);
    return {r.begin() + static_cast<std::ptrdiff_t>(x), r.begin() + static_cast<std::ptrdiff_t>(x + count)};
  }
  std::size_t undo_steps() const { return app.teletext.history.undo_stack.size(); }
  NodeId shell(std::string_view name) const { return shell_node(app, name); }
  bool send(std::string_view target, SceneEventKind kind) { return app.handle_teletext_event(event_at(shell(target), std::move(kind))); }
  bool on_page(SceneEventKind kind) { return send("editor.teletext_preview", std::move(kind)); }
  bool press(std::string_view button) { return send(button, action("")); }
  // The preview widget resized, as a laid-out frame would leave it.
  void preview_size(std::int32_t width, std::int32_t height) {
    auto* node = app.shell.node_mut(shell("editor.teletext_preview"));
    auto bounds = node->bounds();
    bounds.size.width = width;
    bounds.size.height = height;
    node->set_bounds(bounds);
  }

  TestStore store;
  EditorApp app = load_editor(store);
  TypeRegistry& types = editor_types();
};

}  // namespace editor_teletext_test
