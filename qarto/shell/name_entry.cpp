// The settings page's Director side: slider values, and typing the player's
// name in its field, by keys, pointer or a platform input method. While the
// name is typed the edit lives in `name_edit`; the field shows it through
// the page's sync, and the settings change only when it is committed.
#include <limits>

#include "qarto/shell/director.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/settings_page.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/gui/common.hpp"

namespace qarto::shell {

using qartore::core::Direction2;
using qartore::text_edit::TextEdit;
using qartore::text_edit::TextState;
namespace method = qartore::input::method;
namespace si = shell_input;

namespace {

constexpr std::string_view name_action = "settings.player_name";

std::optional<qartore::core::Rect2i> screen_rect(const qartore::scene::Scene& scene, NodeId node) {
  const auto bounds = scene.projected_bounds(node);
  if (!bounds) return std::nullopt;
  return qartore::core::Rect2i{{bounds->origin.x, bounds->origin.y}, {bounds->size.width, bounds->size.height}};
}

}  // namespace

// The shell:: prefix is needed: inside this method the plain name finds the member itself, not the
// free function.
void Director::set_slider_value(NodeId row, float value) { shell::set_slider_value(scene, row, value); }

void Director::start_name_entry(ShellContext& context) {
  name_edit = TextState::make(context.settings.player.name.value_or(""), std::numeric_limits<std::size_t>::max());
  // A fresh id per edit lets handle_input_method drop events still arriving for an earlier one.
  name_edit_session = method::SessionId::fresh();
  sync_menu_page(context);
}

void Director::commit_player_name(ShellContext& context, std::string text) {
  // handle_name_edit_input has moved the text into this method's own parameter, so the edit can go
  // before the text is used; the sync below then finds no edit open.
  name_edit.reset();
  // However the text came, the name keeps the entry's limit and no controls.
  TextState name = TextState::make(std::move(text), 0);
  // A submit during a composition can bring text longer than max_name_characters, as
  // handle_input_method sets no limit then; it is cut here.
  name.normalize(max_name_characters);
  apply_settings_patch(context.settings, context.audio, settings::patch::PlayerName{std::move(name.text)});
  sync_menu_page(context);
}

// Turns each input into a step on name_edit, then syncs the page. Back drops the edit and leaves
// the saved name alone. The result is false with or without an edit, so it does not tell the
// caller whether the input was used.
bool Director::handle_name_edit_input(ShellContext& context, const ShellInput& input) {
  if (!name_edit) return false;
  std::visit(qartore::core::Overloaded{
                 [&](const si::Activate&) { commit_player_name(context, std::move(name_edit->text)); },
                 [&](const si::Back&) { name_edit.reset(); },
                 [&](const si::Direction& direction) {
                   if (direction.direction == Direction2::Left) name_edit->edit(TextEdit::key("left"), max_name_characters);
                   if (direction.direction == Direction2::Right) name_edit->edit(TextEdit::key("right"), max_name_characters);
                 },
                 [&](const si::Text& typed) { name_edit->edit(TextEdit::text(typed.text), max_name_characters); },
                 [&](const si::Backspace&) { name_edit->edit(TextEdit::key("backspace"), max_name_characters); },
                 [&](const si::Pointer&) {},
             },
             input);
  sync_menu_page(context);
  return false;
}

// Returns true as soon as the row is the name row with an edit open, even if the point cannot be
// mapped and the caret stays put; false means the press was not for the name.
bool Director::place_name_caret(ShellContext& context, NodeId row, std::int32_t x, std::int32_t y) {
  if (!name_edit || node_action(row) != name_action) return false;
  const NodeId field = name_field(scene, row).value_or(row);
  const auto* node = scene.node(field);
  if (node == nullptr) return true;
  const auto local = scene.local_point_for(field, x, y);
  if (!local) return true;
  // A press left of the field's origin is treated as column 0.
  const std::size_t index =
      qartore::gui::nearest_text_index(*node, name_edit->text, std::max(local->x, 0), context.registry.render_context());
  name_edit->caret = index;
  // Moving the anchor along with the caret collapses any selection.
  name_edit->selection_anchor = index;
  sync_menu_page(context);
  return true;
}

method::InputMethodRequest Director::input_method() const {
  method::InputMethodRequest request;
  const auto carousel = top_page_carousel();
  const auto clip = carousel ? screen_rect(scene, *carousel) : std::nullopt;
  for (const NodeId row : page_rows(top_page())) {
    if (node_action(row) != name_action || !node_enabled(row)) continue;
    const NodeId field = name_field(scene, row).value_or(row);
    auto rect = screen_rect(scene, field);
    if (!rect) continue;
    if (carousel) {
      // A field partly scrolled out offers just its visible part: one on rows 18 to 20 in a
      // carousel ending at row 19 keeps two rows. One fully outside, or a carousel without a
      // screen rectangle, yields no field and no session, though the edit stays open.
      rect = clip ? rect->intersection(*clip) : std::nullopt;
      if (!rect || rect->is_empty()) continue;
    }
    request.fields.push_back(*rect);
    // The session carries a copy of the edit and its id; handle_input_method checks that id when
    // events come back.
    if (name_edit) request.session = method::TextSession{name_edit_session, *name_edit, *rect};
  }
  return request;
}

bool Director::handle_input_method(ShellContext& context, const method::InputMethodEvent& event) {
  if (!name_edit || event.session != name_edit_session) return false;
  std::visit(qartore::core::Overloaded{
                 [&](const method::InputMethodAction::Edit& edit) {
                   // An edit event brings the whole new state, which replaces name_edit instead of
                   // being applied to it.
                   TextState state = edit.state;
                   // A composition may run past the limit until it ends.
                   state.normalize(state.composition ? std::nullopt : std::optional(max_name_characters));
                   name_edit = std::move(state);
                   sync_menu_page(context);
                 },
                 [&](const method::InputMethodAction::Submit&) { handle_name_edit_input(context, si::Activate{}); },
                 [&](const method::InputMethodAction::Cancel&) { handle_name_edit_input(context, si::Back{}); },
                 [&](const method::InputMethodAction::NextField&) { handle_name_edit_input(context, si::Activate{}); },
             },
             event.action.value);
  return false;
}

}  // namespace qarto::shell
