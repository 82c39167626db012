// Page navigation: the stack changes, focus carried across, animators
// restarted, one pass of the attract loop counted, and the page transition.
#include <algorithm>
#include <utility>

#include "qarto/scene/page.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/nodes.hpp"
#include "qartore/animator/specs.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/effect/ids.hpp"

namespace qarto::shell {

namespace {

using qartore::attributes::AttributeValue;

// Seconds a page transition takes; the attract pair's snake wipes take longer.
constexpr float transition_seconds = 0.45f;
constexpr float attract_transition_seconds = 0.9f;

bool attract_pair(std::string_view a, std::string_view b) {
  return (a == pages::attract_full && b == pages::attract_scores) ||
         (a == pages::attract_scores && b == pages::attract_full);
}

}  // namespace

void Director::end_host_wipe() {
  host_wipe.reset();
  host_frame.reset();
}

// The old page's name and rows are read before the stack changes, the new page's after. State that
// belongs to a visit (selection, scroll, entry time, animators) is reset even when the page name
// stays the same; the attract count and the transition follow only on a change of name.
void Director::navigate(const PageChange& change, const TransitionSpec& spec, float now) {
  const NodeId old_page = top_page();
  const std::string old_name = page_name(old_page);
  // Keys given for a game not yet built belong to the page being left.
  directions_waiting.reset();

  // The old page remembers its focused row for the next visit.
  const auto old_rows = page_rows(old_page);
  // On a page without rows the index 0 fails this check, and an unnamed row is skipped too, as the
  // focus is stored by name; the page then keeps its earlier focus.
  if (selected_row < old_rows.size()) {
    if (const auto row_name = node_name(old_rows[selected_row])) {
      (void)scene.node_mut(old_page)->set_attribute(qarto::scene::attr_page_focus(),
                                                    AttributeValue::node_name(*row_name));
    }
  }

  std::visit(qartore::core::Overloaded{
                 [&](const page_change::Push& push) { stack.push_back(push.page); },
                 [&](const page_change::Pop&) {
                   if (stack.size() > 1) stack.pop_back();
                 },
                 [&](const page_change::PopReplace& pop_replace) {
                   // Three pages become two, with the new one on top; a lone page is simply
                   // replaced, so the stack is not emptied.
                   if (stack.size() > 1) stack.pop_back();
                   stack.back() = pop_replace.page;
                 },
                 [&](const page_change::Replace& replace) { stack.back() = replace.page; },
             },
             change);

  const NodeId new_page = top_page();
  const std::string new_name = page_name(new_page);
  // Going to the pause page and back to the game keeps a running wipe; every other destination
  // drops it.
  if (new_name != pages::paused && new_name != pages::playing) end_host_wipe();

  selected_row = 0;
  select_seeded.reset();
  carousel_offset.reset();
  carousel_snap = true;

  const auto rows = page_rows(new_page);
  if (const auto* page = scene.node(new_page); page && !rows.empty()) {
    const std::string focus = page->attr_name(qarto::scene::attr_page_focus());
    if (!qartore::core::trim_white_space(focus).empty()) {
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (node_name(rows[i]) == focus) {
          selected_row = i;
          break;
        }
      }
    }
  }

  page_entered_at = now;
  for (const NodeId animator : top_page_animators(new_page)) {
    (void)scene.node_mut(animator)->set_attribute(qartore::animator::attr_animator_started_at(),
                                                  AttributeValue(now));
  }

  if (new_name == old_name) return;

  // One watched attract loop is full, scores, full again without a detour.
  if (new_name == pages::attract_full) {
    // Arriving on full sets the full flag, scores sets the other, and full again finds both and
    // queues the event. The scores flag is then cleared while full stays set, so this same page
    // starts the next loop. Any other page clears both.
    if (old_name == pages::attract_scores && attract_seen_full && attract_seen_scores) {
      pending_profile_events.emplace_back(profile::ProfileEvent::AttractLoopWatched{});
    }
    attract_seen_full = true;
    attract_seen_scores = false;
  } else if (new_name == pages::attract_scores) {
    // Covers a full page that was on the stack without navigate having brought it there.
    if (old_name == pages::attract_full) attract_seen_full = true;
    attract_seen_scores = true;
  } else {
    attract_seen_full = false;
    attract_seen_scores = false;
  }

  const auto transition = qartore::effect::attr_effect_to();
  // An instant change still records the target name but marks the effect inactive, and sweeps the
  // hosts right here; the timed path returns without sweeping.
  if (spec.style == "none") {
    set_node_attr(scene, pages::transition, transition, AttributeValue::node_name(new_name));
    set_node_attr(scene, pages::transition, qartore::effect::attr_effect_active(), AttributeValue(false));
    transition_active = false;
    sweep_unreferenced_hosts();
    return;
  }
  // Full to scores or back takes 0.9 seconds, any other timed change 0.45.
  const float duration = attract_pair(old_name, new_name) ? attract_transition_seconds : transition_seconds;
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_from(), AttributeValue::node_name(old_name));
  set_node_attr(scene, pages::transition, transition, AttributeValue::node_name(new_name));
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_style(), AttributeValue::string(spec.style));
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_fg(),
                AttributeValue(qartore::render::OptionalColor(spec.fg)));
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_bg(),
                AttributeValue(qartore::render::OptionalColor(spec.bg)));
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_start_time(), AttributeValue(now));
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_duration(), AttributeValue(duration));
  set_node_attr(scene, pages::transition, qartore::effect::attr_effect_active(), AttributeValue(true));
  transition_active = true;
  transition_start = now;
  transition_duration = duration;
}

// Expects one of the two page name attributes navigate writes, from or to; an empty name gives no
// page.
std::optional<NodeId> Director::transition_page(const qartore::attributes::AttributeId& attribute) const {
  const auto transition = scene.find_by_name(pages::transition);
  if (!transition) return std::nullopt;
  const std::string name = scene.node(*transition)->attr_name(attribute);
  if (name.empty()) return std::nullopt;
  return scene.find_by_name(name);
}

// ---- actions -----------------------------------------------------------------------

IoResult<bool> Director::run_action_with_spec(std::string_view action, const TransitionSpec& spec, float now) {
  // True comes back for quit alone. An unknown action, or a push: or replace: naming a page the
  // scene lacks, changes nothing and gives false. The play, mode: and abandon actions ignore the
  // given spec and use their own.
  const std::string_view text = qartore::core::trim_white_space(action);
  // With the prefix push:, "push: settings" gives "settings"; a bare prefix gives an empty text,
  // which still counts as a match.
  const auto rest_after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!text.starts_with(prefix)) return std::nullopt;
    return qartore::core::trim_white_space(text.substr(prefix.size()));
  };
  if (text == "pop") {
    // Popping the pause page, or a page lying directly on it, happens without a transition. The
    // size test comes first because size() - 2 would wrap around on a stack of one.
    const bool leaves_pause = page_name(top_page()) == pages::paused ||
                              (stack.size() >= 2 && page_name(stack[stack.size() - 2]) == pages::paused);
    navigate(page_change::Pop{}, leaves_pause ? spec::none() : spec, now);
  } else if (text == "quit") {
    return true;
  } else if (text == "play") {
    if (const auto playing = scene.find_by_name(pages::playing)) navigate(page_change::Replace{*playing}, spec::game(), now);
  } else if (text == "abandon") {
    // Taking the pause page off by hand makes navigate see the page beneath as the one being left.
    // With modes, playing and paused stacked, this leaves modes and playing, and PopReplace then
    // leaves scores alone.
    if (page_name(top_page()) == pages::paused && stack.size() > 1) stack.pop_back();
    if (const auto scores = scene.find_by_name(pages::attract_scores)) {
      navigate(page_change::PopReplace{*scores}, spec::abandon(), now);
    }
  } else if (const auto session = rest_after("mode:")) {
    const auto play = scene.find_by_name(pages::host_play);
    if (!play) return false;
    (void)scene.node_mut(*play)->set_attribute(game::attr_host_session(),
                                               qartore::attributes::AttributeValue::string(std::string(*session)));
    // The host's entry goes so that the earlier game is not carried into the new session. The wipe
    // must be ended here too, since navigate keeps it when the destination is the playing page.
    hosts.erase(*play);
    end_host_wipe();
    if (const auto playing = scene.find_by_name(pages::playing)) navigate(page_change::Replace{*playing}, spec::game(), now);
  } else if (const auto pushed = rest_after("push:")) {
    if (const auto page = scene.find_by_name(*pushed)) navigate(page_change::Push{*page}, spec, now);
  } else if (const auto replaced = rest_after("replace:")) {
    if (const auto page = scene.find_by_name(*replaced)) navigate(page_change::Replace{*page}, spec, now);
  }
  return false;
}

bool Director::action_is_known(std::string_view action) {
  const std::string_view text = qartore::core::trim_white_space(action);
  for (const std::string_view exact : {"pop", "play", "quit", "abandon", "ladders:reset"}) {
    if (text == exact) return true;
  }
  // A prefix is enough: "push:nowhere" counts as known whether or not such a page exists. Known
  // does not mean handled by run_action_with_spec, which passes over ladders:reset, achievement:
  // and unlock: and returns false.
  for (const std::string_view prefix : {"push:", "replace:", "mode:", "achievement:", "unlock:"}) {
    if (text.starts_with(prefix)) return true;
  }
  return false;
}

}  // namespace qarto::shell
