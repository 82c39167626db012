// Director::handle_input and the routing it does: pointer rules, the menus'
// keys, the game pages' keys, and Left and Right offered to a row's widget.
#include <algorithm>

#include "qarto/core/to_io.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/input.hpp"
#include "qarto/shell/menu.hpp"
#include "qarto/shell/settings_page.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/scene/drain.hpp"

namespace qarto::shell {

using qartore::core::Direction2;
using qartore::input::PointerButton;
using qartore::input::PointerKind;
namespace si = shell_input;

namespace {

bool is_sideways(Direction2 direction) { return direction == Direction2::Left || direction == Direction2::Right; }

}  // namespace

// Offers the input to one part after another and stops at the first that takes it. False means it
// was dealt with or ignored; true carries a quit answer up to the caller. The order matters: the
// teletext set comes before the pointer rules, and those before the page's own keys. A click that
// steers comes back in here as a Direction, so it meets the same order again.
IoResult<bool> Director::handle_input(ShellContext& context, const ShellInput& input) {
  last_input_at = context.times.now;
  const NodeId page = top_page();
  // The teletext set takes page digits and its keys first; on a page with
  // rows only typed text, and only while no name is being typed.
  const bool rows = !page_rows(page).empty();
  const bool typing = std::holds_alternative<si::Text>(input) || std::holds_alternative<si::Backspace>(input);
  if (!rows || (typing && !name_edit)) {
    const auto viewers = top_teletext_nodes();
    if (!viewers.empty() && teletext.handle_input(scene, context, viewers.front(), input)) return false;
  }
  if (const auto* pointer = std::get_if<si::Pointer>(&input)) return handle_pointer(context, *pointer);
  // The character-select page takes its own inputs with the mugshots.
  if (page_name(page) == pages::select) {
    if (const auto snake = descendant_by_type(page, simulation::snake_type())) {
      return handle_select_input(context, *snake, input);
    }
  }
  if (!rows) sync_menu_page(context);
  // The sync above may write the scene, so the rows are asked for again here rather than taken
  // from `rows`.
  if (!page_rows(page).empty()) return handle_menu_input(context, input);
  return handle_game_page_input(context, input);
}

// The first host of the page with human players decides what the keys mean. With one, Activate
// does nothing and directions are turns for its game; without one, Activate and Right both run the
// page's action.
IoResult<bool> Director::handle_game_page_input(ShellContext& context, const ShellInput& input) {
  const NodeId page = top_page();
  std::optional<NodeId> input_host;
  for (const NodeId host : page_hosts(page)) {
    const auto config = host_config_for(host);
    if (config && config->humans) {
      input_host = host;
      break;
    }
  }
  const auto activate_page = [&]() -> IoResult<bool> {
    const auto action = page_activate_action(page);
    if (!action) return false;
    auto quit = run_action_with_spec(*action, spec::default_spec(), context.times.now);
    if (!quit) return quit;
    sync_menu_page(context);
    return *quit;
  };
  if (std::holds_alternative<si::Activate>(input)) return input_host ? false : activate_page();
  if (std::holds_alternative<si::Back>(input)) {
    const BackDisposition disposition = back_disposition();
    // With nothing to go back to, Back answers true, to quit, on the two attract pages and is
    // ignored on any other.
    if (std::holds_alternative<back::Nothing>(disposition)) {
      const std::string name = page_name(page);
      return name == pages::attract_full || name == pages::attract_scores;
    }
    if (std::holds_alternative<back::Pop>(disposition)) {
      navigate(page_change::Pop{}, spec::default_spec(), context.times.now);
      return false;
    }
    record_profile_event(context.profile, context.profile_dirty, profile::ProfileEvent::Paused{});
    navigate(page_change::Push{std::get<back::Pause>(disposition).page}, spec::none(), context.times.now);
    return false;
  }
  if (const auto* direction = std::get_if<si::Direction>(&input)) {
    const auto entry = input_host ? hosts.find(*input_host) : hosts.end();
    if (entry != hosts.end() && entry->second.mode) {
      // While an arena is wiped away the game already stands on the new one
      // and takes the turn at its first step there: a key pressed as the
      // new arena appears is not lost.
      entry->second.mode->queue_direction(direction->direction);
      return false;
    }
    const bool right = direction->direction == Direction2::Right;
    // Reached while the host has no game mode yet. Right still runs the page's action if there is
    // one, and other directions are held as turns: on such a page Up waits for the game while
    // Right activates.
    if (input_host && !(right && page_activate_action(page))) {
      // The page's game is built in the next advance; the key is its first turn.
      if (!directions_waiting || directions_waiting->first != *input_host) {
        directions_waiting.emplace(*input_host, host::HeldDirections{});
      }
      directions_waiting->second.hold(direction->direction);
      return false;
    }
    if (right) return activate_page();
  }
  return false;
}

// A carousel page gets the first say on pointer events; elsewhere the rows take press and release.
// A left press that neither takes becomes a steering direction, so a click on empty space left of
// the centre acts as the Left key does, and on a plain menu can leave the page.
IoResult<bool> Director::handle_pointer(ShellContext& context, const si::Pointer& pointer) {
  const NodeId page = top_page();
  if (top_page_carousel()) {
    if (auto consumed = handle_carousel_pointer(context, pointer)) return std::move(*consumed);
  } else if (pointer.phase == PointerKind::Down || pointer.phase == PointerKind::Up) {
    // A click on a row chooses it, as the row's key would: press and
    // release on the same row, as a button takes a click.
    const auto rows = page_rows(page);
    const auto hit = row_at(scene, page, rows, pointer.column, pointer.row);
    if (pointer.phase == PointerKind::Down) {
      // A press with another button, or off the rows, also clears the remembered row, so the
      // release after it chooses nothing.
      pressed_row = pointer.button == PointerButton::Left ? hit : std::nullopt;
      if (hit) return false;
    } else {
      // Taken and cleared in one step, so a press serves one release at most, wherever that
      // release lands.
      const auto pressed = std::exchange(pressed_row, std::nullopt);
      if (!pressed || pressed != hit || !node_enabled(*pressed)) return false;
      // The hit came from `rows`, so the search finds it and the index is in range. The selection
      // has to move before the activation below, which acts on the selected row and not on the
      // clicked one.
      selected_row = static_cast<std::uint64_t>(std::ranges::find(rows, *pressed) - rows.begin());
      if (place_name_caret(context, *pressed, pointer.column, pointer.row)) return false;
      return handle_menu_input(context, si::Activate{});
    }
  }
  if (pointer.phase != PointerKind::Down || pointer.button != PointerButton::Left || !frame_size) return false;
  const Direction2 steer = click_steer_direction(pointer.column, pointer.row, frame_size->width, frame_size->height);
  return handle_input(context, si::Direction{steer});
}

// Up and Down move the selection. Left and Right go first to the selected row's widget and, if it
// leaves them, mean Back and Activate. On a carousel, sideways keys move its focus and Up and Down
// do nothing.
IoResult<bool> Director::handle_menu_input(ShellContext& context, const ShellInput& input) {
  const auto rows = page_rows(top_page());
  if (rows.empty()) return false;
  // The page may have fewer rows than when the index was set: 5 on a page of 4 rows becomes 1,
  // which keeps the indexing below in range.
  selected_row %= rows.size();
  // While the player's name is edited every input goes to the name entry.
  if (name_edit) return handle_name_edit_input(context, input);
  const auto back = [&]() -> IoResult<bool> {
    // A teletext set goes home before Back leaves the page.
    const auto viewers = top_teletext_nodes();
    if (!viewers.empty() && teletext.return_home(scene, context.assets, viewers.front())) return false;
    return run_action_with_spec("pop", spec::default_spec(), context.times.now);
  };
  if (std::holds_alternative<si::Activate>(input)) return activate_row(context);
  if (std::holds_alternative<si::Back>(input)) return back();
  const auto* direction = std::get_if<si::Direction>(&input);
  if (direction == nullptr) return false;
  const bool carousel = top_page_carousel().has_value();
  if (is_sideways(direction->direction)) {
    if (carousel) {
      move_carousel_focus(context, input);
      return false;
    }
    auto handled = dispatch_focused_widget(context, rows[selected_row], input);
    if (!handled) return std::unexpected(std::move(handled.error()));
    if (*handled) return false;
    return direction->direction == Direction2::Left ? back() : activate_row(context);
  }
  if (carousel) return false;
  const std::uint64_t count = rows.size();
  // Both ends wrap. With 4 rows, Down from 3 gives 4 % 4 = 0 and Up from 0 gives 4 - 1 = 3;
  // putting the count in place of 0 first keeps the unsigned index from wrapping below zero.
  selected_row = direction->direction == Direction2::Down ? (selected_row + 1) % count
                                                          : (selected_row == 0 ? count : selected_row) - 1;
  sync_menu_page(context);
  return false;
}

// Sends the key through the scene as an event for the row's widget, then applies what comes out to
// the player's name and the settings. The answer is true only when this very event is listed as
// handled, which stops the caller from reading the key as Back or Activate as well.
IoResult<bool> Director::dispatch_focused_widget(ShellContext& context, NodeId row, const ShellInput& input) {
  const auto* direction = std::get_if<si::Direction>(&input);
  if (direction == nullptr || !is_sideways(direction->direction)) return false;
  const auto target = focus_event_target(row);
  if (!target) return false;
  const qartore::scene::SceneEvent event{
      qartore::scene::SceneEventKind::Key{
          qartore::scene::Key::named(direction->direction == Direction2::Left ? "left" : "right"), {},
          qartore::scene::KeyPhase::Press},
      runtime.take_event_id(), *target};
  qartore::scene::PassthroughResolver resolver;
  auto outcome = qartore::scene::drain_events(runtime, scene, context.registry, event, resolver);
  if (!outcome) return std::unexpected(core::to_io(std::move(outcome.error())));

  // Gathered over the whole batch, so several video changes clear the render caches once.
  bool video = false;
  for (const qartore::scene::SceneEvent& emitted : outcome->events) {
    if (const auto* submitted = emitted.kind.get_if<qartore::scene::SceneEventKind::Submit>()) {
      if (name_edit) commit_player_name(context, submitted->text);
      continue;
    }
    const auto* changed = emitted.kind.get_if<qartore::scene::SceneEventKind::ValueChanged>();
    if (changed == nullptr) continue;
    // A changed value whose action stands for no setting gives no patch and is passed over.
    const auto patch = settings_patch_from_changed(changed->action, changed->value);
    if (!patch) continue;
    apply_settings_patch(context.settings, context.audio, *patch);
    video = video || is_video_patch(*patch);
  }
  if (video) {
    colour_changed = true;
    clear_render_caches();
  }
  // Needed after the patches so that the rows show the new values; it also runs when the widget
  // left the key alone.
  sync_menu_page(context);
  return std::ranges::find(outcome->handled_events, event.id) != outcome->handled_events.end();
}

// The member hides the free function of the same name, so the call needs `shell::` to reach it.
std::optional<NodeId> Director::focus_event_target(NodeId row) const {
  return shell::focus_event_target(scene, row, name_edit.has_value());
}

}  // namespace qarto::shell
