// A person's input in the Teletext workspace: the toolbar, the page list, the
// colour, mosaic and control-code chips, the layer tabs, and the pointer,
// keys and typed text on the page view. Each rule below is tried in order and
// the first that takes the event ends it; the edits themselves go through
// the document's commit and the clipboard.
//
//   helpers      page-view coordinates, the stroke, key names
//   chips        teletext_background, teletext_control_code, teletext_toggle_mosaic
//   the view     sync_teletext_layer_tab, the Draw view's pan and strokes
//   the rules    handle_teletext_event
//   the batch    handle_teletext_toolbar_key, handle_teletext_workspace_event, cancel_teletext_step
#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string>
#include <vector>

#include "qarto/editor/teletext/teletext.hpp"
#include "qartore/authoring/teletext.hpp"
#include "qartore/core/utf8.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/core/white_space.hpp"

namespace qarto::editor {

using qartore::authoring::TeletextOperation;
using qartore::core::NodeId;
using qartore::scene::KeyPhase;
using qartore::scene::PointerButton;
using qartore::scene::PointerPhase;
using qartore::scene::SceneEvent;
using qartore::scene::SceneEventKind;

namespace {

// Last column and row that a cell position may hold. The cursor and selection corners set in this
// file are clamped to 0..last, so they can index the page's rows directly.
constexpr std::int32_t last_column = qartore::teletext::kColumns - 1;
constexpr std::int32_t last_row = qartore::teletext::kRows - 1;
// Indexed by colour number 0 to 7, the same number that goes into the low three bits of a colour
// code, so the order matters.
constexpr std::array<std::string_view, 8> background_words{"black", "red",     "green", "yellow",
                                                           "blue",  "magenta", "cyan",  "white"};

// A named key pressed or held; character keys come as text instead.
const std::string* pressed_key(const SceneEvent& event) {
  const auto* key = event.kind.get_if<SceneEventKind::Key>();
  // Held keys count as presses, so holding an arrow repeats its step. Null covers both a release
  // and an event that is no key at all.
  if (key == nullptr || key->phase == KeyPhase::Release) return nullptr;
  return key->key.name();
}

bool is_arrow(std::string_view key) { return key == "up" || key == "down" || key == "left" || key == "right"; }

// Column and row step for an arrow, with rows growing downwards. Whatever is not up, down or left
// comes out as right, so callers test is_arrow first.
std::pair<std::int32_t, std::int32_t> arrow_step(std::string_view key) {
  if (key == "up") return {0, -1};
  if (key == "down") return {0, 1};
  if (key == "left") return {-1, 0};
  return {1, 0};
}

// "pageup" as older widgets name it, "page_up" as keys travel.
bool is_key(std::string_view key, std::string_view word) {
  // `word` must be given in the older spelling; "pageup" then matches both "pageup" and "page_up".
  if (key == word) return true;
  if (word == "pageup") return key == "page_up";
  if (word == "pagedown") return key == "page_down";
  return false;
}

// The number after `prefix` in a node name: "editor.teletext.control.12" is 12.
std::optional<std::int32_t> numbered(std::string_view name, std::string_view prefix) {
  // The whole rest of the name must parse, so "12x" or a bare prefix gives nothing. A minus sign
  // does parse, which is why callers check the lower bound as well as the upper.
  if (!name.starts_with(prefix)) return std::nullopt;
  name.remove_prefix(prefix.size());
  std::int32_t n = 0;
  const auto [end, failed] = std::from_chars(name.data(), name.data() + name.size(), n);
  if (failed != std::errc() || end != name.data() + name.size() || name.empty()) return std::nullopt;
  return n;
}

}  // namespace

// Closes the current pencil stroke. Clearing the coalesce key keeps the next commit from being
// merged into this stroke's history entry, and clearing the last point keeps the next stroke from
// being joined to it by a line.
void TeletextWorkspace::end_teletext_stroke() {
  teletext.stroke_active = false;
  teletext.stroke_last.reset();
  teletext.history.last_coalesce_key.reset();
}

// Makes the tab strip show the layer in force. It is needed where the layer changes by some way
// other than the tabs themselves, as the pencil, eraser and zoom buttons do.
void TeletextWorkspace::sync_teletext_layer_tab() {
  if (const auto tabs = shell.find_by_name("editor.teletext_layers")) {
    set_node_int(*tabs, qartore::gui::attr_gui_selected(), static_cast<std::int32_t>(teletext.layer));
  }
}

// Flips one of the six pixels of the cell under the cursor. Pixels count left to right, then down,
// two to a row, and the page is addressed in pixels two to a cell across and three down. Cursor
// 5,2 with pixel 3 gives x = 2*5 + 1 = 11 and y = 3*2 + 1 = 7.
void TeletextWorkspace::teletext_toggle_mosaic(std::int32_t pixel) {
  if (!teletext.model || teletext.page_index >= teletext.model->service.pages.size()) return;
  const std::int32_t n = std::clamp(pixel, 0, 5);
  const auto [x, y] = teletext.cursor;
  const std::uint8_t b =
      teletext.model->service.pages[teletext.page_index].rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
  // The new state is read from the byte now in the cell, so a second press undoes the first.
  const bool on = (sixel_pixels(b) >> n) & 1;
  const std::array operation{TeletextOperation{TeletextOperation::Pixel{
      static_cast<std::size_t>(2 * x + n % 2), static_cast<std::size_t>(3 * y + n / 2), !on}}};
  // Passed as not coalescing, so each toggle stands apart from a stroke. A refused commit is told
  // in the status line.
  if (auto committed = teletext_commit(operation, "teletext mosaic", false); !committed) status = committed.error();
}

// Writes the control codes that change the background from the cursor on. Black takes one cell;
// another colour takes three: a colour code, the new-background code that turns that colour into
// the background, and the earlier foreground again.
void TeletextWorkspace::teletext_background(std::int32_t colour) {
  if (!teletext.model || teletext.page_index >= teletext.model->service.pages.size()) return;
  // Copied out of the cursor, so the final message can still name the old position after the
  // cursor has moved. The row below is a reference into the model and is read only before the
  // commit.
  const auto [x, y] = teletext.cursor;
  const auto& row = teletext.model->service.pages[teletext.page_index].rows[static_cast<std::size_t>(y)];
  // The foreground in force, so the rest of the row keeps its colour.
  std::uint8_t foreground = 0x07;
  // Only cells left of the cursor count, since a colour code acts on what follows it. The last one
  // wins, and a row without one starts as white text, 0x07.
  for (std::int32_t c = 0; c < x; ++c) {
    const std::uint8_t b = row[static_cast<std::size_t>(c)];
    // Text colours are 0x00 to 0x07 and mosaic colours 0x10 to 0x17; other control codes leave the
    // foreground as it was.
    if (b < 0x08 || (b >= 0x10 && b < 0x18)) foreground = b;
  }
  std::vector<std::uint8_t> bytes{0x1C};
  if (colour != 0) {
    // Bit 0x10 is kept so a mosaic row stays in mosaics. With foreground 0x12 and colour 4 the
    // bytes are 0x14, 0x1D, 0x12.
    bytes = {static_cast<std::uint8_t>((foreground & 0x10) | colour), 0x1D, foreground};
    // Checked before the question and the commit, so a sequence that would run past the row's end
    // writes nothing.
    if (x > qartore::teletext::kColumns - 3) {
      status = "Background needs 3 cells; move the cursor to column 37 or earlier";
      return;
    }
  }
  const std::string label = fmt::format("{} background", background_words[static_cast<std::size_t>(colour)]);
  // The 0x100 offset keeps background keys apart from control codes, which fit in one byte:
  // background 4 asks as 0x104, control code 4 as 0x04. On a false answer nothing is written.
  if (!teletext_confirm_replace(static_cast<std::uint16_t>(0x100 + colour), bytes.size(), label)) return;
  std::vector<TeletextOperation> operations;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    operations.push_back(
        {TeletextOperation::Raw{static_cast<std::size_t>(x) + i, static_cast<std::size_t>(y), bytes[i]}});
  }
  // All the bytes go in one commit, so the sequence is a single edit rather than three.
  if (auto committed = teletext_commit(operations, "background colour", false); !committed) {
    status = committed.error();
    return;
  }
  // The cursor lands on the first cell after the codes, or on the last column when they reach the
  // row's end: from 37, three bytes would give 40, which is cut to 39.
  teletext.cursor.first = std::min(x + static_cast<std::int32_t>(bytes.size()), last_column);
  status = fmt::format("{} replaced {} cells at {},{}; affects the rest of the row", label, bytes.size(), x, y);
}

// Puts one control code in the cell under the cursor, once the overwrite is confirmed.
void TeletextWorkspace::teletext_control_code(std::uint8_t code) {
  const std::string label = control_label(code);
  if (!teletext_confirm_replace(code, 1, label)) return;
  // Read before the write, so the message names the cell that was replaced even if writing moves
  // the cursor.
  const std::int32_t column = teletext.cursor.first;
  if (!teletext_write(code)) return;
  status = fmt::format("{} ({}) replaced cell at column {}; affects the rest of the row", control_mnemonic(code), label,
                       column);
}

// Paints from the stroke's last point to this one, in mosaic pixels, so a fast pointer leaves no
// gaps. The cursor follows the pen's cell: pixel 11,7 is cell 5,2.
void TeletextWorkspace::teletext_stroke_step(std::int32_t px, std::int32_t py) {
  teletext.cursor = {std::clamp(px / 2, 0, last_column), std::clamp(py / 3, 0, last_row)};
  const auto [sx, sy] = teletext.stroke_last.value_or(std::pair{px, py});
  // One step per pixel along the longer axis. The minimum of 1 keeps the division below valid for
  // a single dot, whose two operations then hit the same pixel.
  const std::int32_t n = std::max({std::abs(px - sx), std::abs(py - sy), 1});
  std::vector<TeletextOperation> operations;
  operations.reserve(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i <= n; ++i) {
    // From 2,3 to 5,4 there are n = 3 steps, giving 2,3 then 3,3 then 4,3 then 5,4. Both ends are
    // included.
    const std::int32_t x = sx + (px - sx) * i / n;
    const std::int32_t y = sy + (py - sy) * i / n;
    operations.push_back({TeletextOperation::Pixel{static_cast<std::size_t>(x), static_cast<std::size_t>(y),
                                                   teletext.stroke_paint}});
  }
  teletext.stroke_last = {px, py};
  // Committed as coalescing, so the steps of one stroke share a history entry until the key is
  // cleared.
  if (auto committed = teletext_commit(operations, "mosaic stroke", true); !committed) status = committed.error();
}

// Moves the Draw view's origin, counted in mosaic pixels. The limit depends on the zoom, and a
// negative limit counts as 0, which also keeps the clamp's bounds in order.
void TeletextWorkspace::pan_teletext(std::int32_t dx, std::int32_t dy) {
  const auto [limit_x, limit_y] = teletext_pan_limit(static_cast<std::int32_t>(teletext.zoom));
  teletext.pan.first = std::clamp(teletext.pan.first + dx, 0, std::max(limit_x, 0));
  teletext.pan.second = std::clamp(teletext.pan.second + dy, 0, std::max(limit_y, 0));
}

// Returns true when a rule has taken the event. Order carries meaning: a floating paste and a
// selection drag are tried before painting, and painting before plain cursor moves, so moving a
// rule changes who gets the event.
bool TeletextWorkspace::handle_teletext_event(const SceneEvent& event) {
  const auto preview = shell.find_by_name("editor.teletext_preview");
  const bool on_page = preview && event.target == *preview;
  const auto* pointer = event.kind.get_if<SceneEventKind::Pointer>();
  const auto* key_event = event.kind.get_if<SceneEventKind::Key>();
  const auto* text = event.kind.get_if<SceneEventKind::Text>();
  const auto* action = event.kind.get_if<SceneEventKind::Action>();
  const std::string* key = pressed_key(event);
  const auto* target = shell.node(event.target);
  // Empty when the target has no node or no name, so the rules that go by name simply do not
  // match.
  const std::string name = target != nullptr ? std::string(target->attr_str(qartore::scene::attr_node_name(), "")) : "";

  // 1. Anything a person does on the page drops a half-asked overwrite.
  if (on_page && ((pointer != nullptr && pointer->phase == PointerPhase::Press) ||
                  (key_event != nullptr && key_event->phase != KeyPhase::Release) || text != nullptr)) {
    teletext.pending_replace.reset();
  }
  // 2.
  if (active_workspace != static_cast<std::uint32_t>(Workspace::Teletext)) {
    // Leaving the workspace in mid-stroke must not leave the pen down, or a later pointer move on
    // the page would go on painting.
    end_teletext_stroke();
    return false;
  }
  // 3. The Select tool and the clipboard.
  if (action != nullptr) {
    if (name == "editor.teletext.select") {
      teletext.selection.reset();
      teletext.paste.reset();
      end_teletext_stroke();
      // Stays on until the pencil or eraser is chosen; Escape drops the selection but not the
      // tool. In the Draw view it makes a primary drag select cells instead of painting.
      teletext.select_tool = true;
      teletext.selection_drag = false;
      status = "Select: drag whole teletext cells; Copy, then Paste to place a copy";
      return true;
    }
    if (name == "editor.teletext.copy") return teletext_copy(), true;
    if (name == "editor.teletext.cut") return teletext_cut(), true;
    if (name == "editor.teletext.paste") return teletext_paste(), true;
  }
  // 4. Keys on the page.
  if (on_page && key != nullptr) {
    if (*key == "escape") {
      teletext.selection.reset();
      teletext.selection_drag = false;
      teletext.paste.reset();
      end_teletext_stroke();
      status = "selection/paste cancelled";
      return true;
    }
    // While a paste floats, the page takes its keys: arrows move it, Enter places it and the rest
    // are swallowed, so no key edits the page beneath. Escape was handled above.
    if (teletext.paste) {
      if (is_arrow(*key)) {
        const auto [dx, dy] = arrow_step(*key);
        move_teletext_paste(teletext.paste->first + dx, teletext.paste->second + dy);
      } else if (*key == "enter") {
        commit_teletext_paste();
      }
      return true;
    }
    if (is_arrow(*key) && key_event->modifiers.shift) {
      const auto [dx, dy] = arrow_step(*key);
      // The first corner stays put and the cursor becomes the second, so the selection may run
      // backwards: a start at 5,5 and a step left gives 5,5,4,5.
      const auto anchor = teletext.selection ? std::pair{(*teletext.selection)[0], (*teletext.selection)[1]}
                                             : teletext.cursor;
      const std::pair corner{std::clamp(teletext.cursor.first + dx, 0, last_column),
                             std::clamp(teletext.cursor.second + dy, 0, last_row)};
      teletext.selection = std::array{anchor.first, anchor.second, corner.first, corner.second};
      teletext.cursor = corner;
      return true;
    }
    // A plain arrow drops the selection and then falls through to rule 11, which moves the cursor.
    // In the Draw view arrows only pan, so the selection is kept.
    if (is_arrow(*key) && teletext.layer != TeletextLayer::Draw) teletext.selection.reset();
  }
  // 5. The pointer on the page: a floating paste, then cell selection.
  if (on_page && pointer != nullptr) {
    // Pointer x counts half cells, two to a column, while y counts view rows.
    const auto [vx, shown_y] = pointer->position;
    // The Draw view pans on its own; the others may be scrolled down the page.
    const std::int32_t vy = teletext.layer == TeletextLayer::Draw || shown_y < 0 ? shown_y : shown_y + teletext.top_row;
    const bool off_page = vx < 0 || vy < 0 || vx >= 2 * qartore::teletext::kColumns || vy >= qartore::teletext::kRows;
    std::pair<std::int32_t, std::int32_t> cell{vx / 2, vy};
    std::pair<std::int32_t, std::int32_t> pixel{0, 0};
    if (teletext.layer == TeletextLayer::Draw) {
      // The Draw view shows one mosaic row per view row, and zoom divides only x. At zoom 2 with
      // the pan at 10,6, view point 9,4 is pixel 14,10 and so cell 7,3.
      pixel = {vx / static_cast<std::int32_t>(teletext.zoom) + teletext.pan.first, vy + teletext.pan.second};
      cell = {pixel.first / 2, pixel.second / 3};
    }
    if (off_page) {
      // The drag is ended before the test below, so with no paste floating an off-page release
      // still goes on to rule 6 and ends any stroke.
      if (pointer->phase == PointerPhase::Release) teletext.selection_drag = false;
      if (teletext.paste || teletext.selection_drag) return true;
    } else if (teletext.paste) {
      if (pointer->phase == PointerPhase::Press || pointer->phase == PointerPhase::Move) {
        move_teletext_paste(cell.first, cell.second);
        // The paste is first moved to the pressed cell and then placed there. Other buttons only
        // move it.
        if (pointer->phase == PointerPhase::Press && pointer->button == PointerButton::Primary) commit_teletext_paste();
      }
      return true;
    } else if (teletext.layer != TeletextLayer::Draw || teletext.select_tool || pointer->modifiers.shift ||
               teletext.selection_drag) {
      const std::pair clamped{std::clamp(cell.first, 0, last_column), std::clamp(cell.second, 0, last_row)};
      if (pointer->phase == PointerPhase::Press && pointer->button == PointerButton::Primary) {
        end_teletext_stroke();
        std::pair anchor = clamped;
        // Shift extends from the existing first corner, or from the cursor if nothing is selected
        // yet.
        if (pointer->modifiers.shift) {
          anchor = teletext.selection ? std::pair{(*teletext.selection)[0], (*teletext.selection)[1]} : teletext.cursor;
        }
        teletext.selection = std::array{anchor.first, anchor.second, clamped.first, clamped.second};
        teletext.selection_drag = true;
        teletext.cursor = clamped;
        teletext_status();
        return true;
      }
      // Only the second corner follows the pointer. Moves without a drag fall through to the later
      // rules.
      if ((pointer->phase == PointerPhase::Move || pointer->phase == PointerPhase::Release) && teletext.selection_drag) {
        if (teletext.selection) {
          (*teletext.selection)[2] = clamped.first;
          (*teletext.selection)[3] = clamped.second;
        }
        teletext.cursor = clamped;
        if (pointer->phase == PointerPhase::Release) {
          teletext.selection_drag = false;
          teletext_status();
        }
        return true;
      }
    }
  }
  // Typed text is swallowed as well while a paste floats, or it would reach rule 11 and write to
  // the page.
  if (on_page && text != nullptr && teletext.paste) return true;
  // 6. A release anywhere ends a drag and a stroke.
  if (pointer != nullptr && pointer->phase == PointerPhase::Release) {
    // A release on the page had its drag ended in rule 5; this one covers a release over some
    // other node.
    if (!on_page) teletext.selection_drag = false;
    end_teletext_stroke();
  }
  // 7. The drawing tools.
  if (action != nullptr && name.starts_with("editor.teletext.")) {
    const std::string_view tool = std::string_view(name).substr(std::string_view("editor.teletext.").size());
    static constexpr std::array<std::string_view, 8> drawing_buttons{"draw", "erase", "zoom", "grid",
                                                                     "left", "right", "up",   "down"};
    if (std::ranges::find(drawing_buttons, tool) != drawing_buttons.end()) {
      end_teletext_stroke();
      if (tool == "draw" || tool == "erase") {
        teletext.selection.reset();
        teletext.paste.reset();
        teletext.layer = TeletextLayer::Draw;
        teletext.select_tool = false;
        teletext.selection_drag = false;
        teletext.paint = tool == "draw";
      } else if (tool == "zoom") {
        teletext.layer = TeletextLayer::Draw;
        // Cycles 1, 2, 4 and back to 1.
        teletext.zoom = teletext.zoom == 1 ? 2 : teletext.zoom == 2 ? 4 : 1;
      } else if (tool == "grid") {
        teletext.grid = !teletext.grid;
      } else if (tool == "left" || tool == "right") {
        pan_teletext(tool == "left" ? -8 : 8, 0);
      } else {
        pan_teletext(0, tool == "up" ? -6 : 6);
      }
      // A zero step moves nothing but clamps the origin again, since a changed zoom changes the
      // limits.
      pan_teletext(0, 0);
      sync_teletext_layer_tab();
      status = fmt::format("{}: zoom {} mosaic origin {},{}; arrows pan; grey cells need Raw editing",
                           teletext.paint ? "pencil" : "eraser", teletext.zoom, teletext.pan.first, teletext.pan.second);
      return true;
    }
  }
  // 8. The Draw view: pan with the arrows, paint with the pointer.
  if (on_page && teletext.layer == TeletextLayer::Draw) {
    if (key != nullptr && is_arrow(*key)) {
      const auto [dx, dy] = arrow_step(*key);
      // Two pixels across or three down is one whole cell per key press.
      pan_teletext(2 * dx, 3 * dy);
      end_teletext_stroke();
      return true;
    }
    if (pointer != nullptr) {
      const auto [vx, vy] = pointer->position;
      // Positions outside the view are taken but not painted. The stroke stays open, so coming
      // back in draws a line from the last point inside.
      if (vx < 0 || vy < 0 || vx >= 2 * qartore::teletext::kColumns || vy >= qartore::teletext::kRows) return true;
      const std::int32_t px = vx / static_cast<std::int32_t>(teletext.zoom) + teletext.pan.first;
      const std::int32_t py = vy + teletext.pan.second;
      if (pointer->phase == PointerPhase::Press) {
        if (pointer->button != PointerButton::Primary && pointer->button != PointerButton::Secondary) return true;
        teletext.stroke_last.reset();
        teletext.history.last_coalesce_key.reset();
        teletext.stroke_active = true;
        // The secondary button erases whichever tool is chosen; the primary one follows the pencil
        // or eraser.
        teletext.stroke_paint = pointer->button != PointerButton::Secondary && teletext.paint;
        teletext_stroke_step(px, py);
        return true;
      }
      if (pointer->phase == PointerPhase::Move && teletext.stroke_active) teletext_stroke_step(px, py);
      return true;
    }
  }
  // 9. The page list.
  if (const auto list = shell.find_by_name("editor.teletext.pages"); list && event.target == *list) {
    const auto order = teletext_page_order();
    // The list shows pages in its own order while page_index counts in the model, so steps are
    // made in list positions and mapped back. A page missing from the order counts as position 0.
    const auto found = std::ranges::find(order, teletext.page_index);
    const std::int64_t current = found == order.end() ? 0 : found - order.begin();
    std::optional<std::int64_t> wanted;
    if (action != nullptr) {
      wanted = action->index;
    } else if (key != nullptr) {
      const std::int64_t last = static_cast<std::int64_t>(order.size()) - 1;
      if (*key == "up") wanted = current - 1;
      if (*key == "down") wanted = current + 1;
      if (*key == "home") wanted = 0;
      if (*key == "end") wanted = last;
      if (is_key(*key, "pageup")) wanted = current - 10;
      if (is_key(*key, "pagedown")) wanted = current + 10;
    }
    if (wanted) {
      // Must come before the clamp, whose upper bound would be -1 for an empty list.
      if (order.empty()) return true;
      end_teletext_stroke();
      // Steps past either end stop there: with 12 pages, page down from position 5 asks for 15 and
      // gets 11.
      const std::size_t page =
          order[static_cast<std::size_t>(std::clamp<std::int64_t>(*wanted, 0, static_cast<std::int64_t>(order.size()) - 1))];
      // Choosing the current page again keeps a pending overwrite question, though the cursor
      // still returns to the top left.
      if (page != teletext.page_index) {
        teletext.pending_replace.reset();
        end_teletext_pointer_interaction();
        teletext.page_index = page;
      }
      teletext.cursor = {0, 0};
      teletext_status();
      return true;
    }
  }
  // 10. The chips, the layer tabs and the page buttons.
  if (action != nullptr) {
    if (const auto n = numbered(name, "editor.teletext.background."); n && *n >= 0 && *n < 8) {
      teletext_background(*n);
      return true;
    }
    if (const auto n = numbered(name, "editor.teletext.mosaic."); n && *n >= 0 && *n < 6) {
      teletext_toggle_mosaic(*n);
      return true;
    }
    if (const auto n = numbered(name, "editor.teletext.control."); n && *n >= 0 && *n < 32) {
      teletext_control_code(static_cast<std::uint8_t>(*n));
      return true;
    }
    if (name == "editor.teletext_layers") {
      // An index outside the four tabs falls back to the Visual layer rather than being cast to a
      // value the enum may not have.
      teletext.layer = action->index >= 0 && action->index < 4 ? static_cast<TeletextLayer>(action->index)
                                                               : TeletextLayer::Visual;
      teletext_status();
      return true;
    }
    if (name == "editor.teletext.prev" || name == "editor.teletext.next") {
      teletext_move_page(name == "editor.teletext.prev" ? -1 : 1);
      return true;
    }
    if (name == "editor.teletext.add") return teletext_add_page(), true;
    if (name == "editor.teletext.delete") return teletext_delete_page(), true;
    if (name == "editor.teletext.reveal") {
      teletext.reveal = !teletext.reveal;
      teletext_status();
      return true;
    }
  }
  // 11. Typing and moving the cursor on the page.
  if (on_page) {
    if (text != nullptr) {
      std::size_t at = 0;
      while (at < text->text.size()) {
        const char32_t c = qartore::core::next_code_point_lossy(text->text, at);
        // Control characters and DEL are passed over, so a tab or line break in the text writes
        // nothing.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) continue;
        teletext_write(static_cast<std::uint8_t>(c & 0x7F));
      }
      return true;
    }
    // Reached by presses that rule 5 left alone, such as a secondary button outside the Draw view.
    // They move the cursor without starting a selection.
    if (pointer != nullptr && pointer->phase == PointerPhase::Press) {
      teletext.cursor = {std::clamp(pointer->position.x / 2, 0, last_column),
                         std::clamp(pointer->position.y + teletext.top_row, 0, last_row)};
      teletext_status();
      return true;
    }
    if (key != nullptr) {
      if (is_arrow(*key)) {
        const auto [dx, dy] = arrow_step(*key);
        teletext.cursor = {std::clamp(teletext.cursor.first + dx, 0, last_column),
                           std::clamp(teletext.cursor.second + dy, 0, last_row)};
        teletext_status();
        return true;
      }
      if (*key == "delete") return teletext_write(0x20), true;
      if (*key == "backspace") {
        teletext_write(0x20);
        teletext.cursor.first = std::max(teletext.cursor.first - 1, 0);
        return true;
      }
      if (is_key(*key, "pageup")) return teletext_move_page(-1), true;
      if (is_key(*key, "pagedown")) return teletext_move_page(1), true;
    }
  }
  return false;
}

// --- within an event batch ---------------------------------------------------

bool TeletextWorkspace::handle_teletext_toolbar_key(qartore::gui::GuiState& gui, const SceneEvent& event) {
  if (active_workspace != static_cast<std::uint32_t>(Workspace::Teletext)) return false;
  const std::string* key = pressed_key(event);
  if (key == nullptr) return false;
  const auto groups = teletext_toolbar_groups();
  std::size_t g = 0;
  std::size_t p = 0;
  for (g = 0; g < groups.size(); ++g) {
    const auto& nodes = groups[g].first;
    const auto found = std::ranges::find(nodes, event.target);
    if (found == nodes.end()) continue;
    p = static_cast<std::size_t>(found - nodes.begin());
    break;
  }
  // The loop ran out, so the target is no toolbar button and the key is left for others.
  if (g == groups.size()) return false;
  const std::size_t count = groups.size();
  const std::size_t n = groups[g].first.size();
  // The six pixel chips stand as a grid of two columns, as in a cell.
  const bool grid = groups[g].second == "mosaic pixels";
  std::size_t group = g;
  std::size_t at = p;
  if (*key == "up" || *key == "down") {
    if (grid) {
      // Two to a row, so up and down are steps of 2 and stop at the edge: from 1, down goes to 3,
      // 5 and then stays.
      at = *key == "up" ? (p >= 2 ? p - 2 : p) : (p + 2 < n ? p + 2 : p);
    } else {
      // Groups wrap round at both ends. The place within the group is kept, or cut to the last
      // button of a shorter one: place 5 in a group of three becomes 2.
      group = *key == "up" ? (g + count - 1) % count : (g + 1) % count;
      at = std::min(p, groups[group].first.size() - 1);
    }
  } else if (*key == "left") {
    // Clearing the low bit gives the left chip of the same row, so 3 goes to 2 and 2 stays.
    // Outside the grid, left from the first button wraps to the last.
    at = grid ? p & ~std::size_t{1} : (p + n - 1) % n;
  } else if (*key == "right") {
    // Setting the low bit gives the right chip of the row: 2 goes to 3 and 3 stays.
    at = grid ? std::min(p | 1, n - 1) : (p + 1) % n;
  } else if (*key == "home") {
    at = 0;
  } else if (*key == "end") {
    at = n - 1;
  } else {
    return false;
  }
  // The overwrite question belonged to the button being left, so it must not be answered from
  // another one. Keys that move nothing have returned above and leave it standing.
  teletext.pending_replace.reset();
  const NodeId button = groups[group].first[at];
  gui.set_focused(button);
  const auto* node = shell.node(button);
  const std::string name(node->attr_str(qartore::scene::attr_node_name(), ""));
  std::string label(node->attr_str(qartore::gui::attr_gui_text(), ""));
  // A code's chip is told by what the code does, not by its marked text.
  if (std::string_view digits = name; digits.starts_with("editor.teletext.control.")) {
    digits.remove_prefix(std::string_view("editor.teletext.control.").size());
    if (digits.starts_with('+')) digits.remove_prefix(1);
    std::uint32_t code = 0;
    const auto [end, failed] = std::from_chars(digits.data(), digits.data() + digits.size(), code);
    if (!digits.empty() && failed == std::errc() && end == digits.data() + digits.size() && code <= 255) {
      label = control_label(static_cast<std::uint8_t>(code));
    }
  }
  status = fmt::format("{}: {} | arrows move; enter applies; tab next", groups[group].second,
                       qartore::core::trim_white_space(label));
  return true;
}

// Runs the rules, then hands the focus to the page after Select, Copy, Cut or Paste. Rule 4 only
// sees keys whose target is the page, so without this the arrows, Enter and Escape would not reach
// the selection or the floating paste.
bool TeletextWorkspace::handle_teletext_workspace_event(qartore::gui::GuiState& gui, const SceneEvent& event) {
  if (!handle_teletext_event(event)) return false;
  if (event.kind.get_if<SceneEventKind::Action>() != nullptr) {
    for (const std::string_view name :
         {"editor.teletext.select", "editor.teletext.copy", "editor.teletext.cut", "editor.teletext.paste"}) {
      const auto button = shell.find_by_name(name);
      if (!button || *button != event.target) continue;
      gui.set_focused(shell.find_by_name("editor.teletext_preview"));
      break;
    }
  }
  return true;
}

// Drops a selection or floating paste. Unlike Escape on the page, it returns false when there is
// neither, so the caller can tell that nothing was cancelled.
bool TeletextWorkspace::cancel_teletext_step() {
  if (active_workspace != static_cast<std::uint32_t>(Workspace::Teletext)) return false;
  if (!teletext.selection && !teletext.paste) return false;
  teletext.selection.reset();
  teletext.selection_drag = false;
  teletext.paste.reset();
  status = "selection/paste cancelled";
  return true;
}

}  // namespace qarto::editor
