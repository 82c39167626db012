// The Director's carousel: the target of the focused card, the strip's
// written offset, Left and Right, the per-frame easing and pointer drags.
#include <algorithm>

#include "qarto/shell/carousel.hpp"
#include "qarto/shell/director.hpp"
#include "qartore/perf/perf.hpp"

namespace qarto::shell {

using qartore::input::PointerButton;
using qartore::input::PointerKind;

std::optional<float> Director::carousel_target_offset() const {
  // Asked every frame by the easing: kept until the scene, the page or the
  // selection changes.
  return carousel_target.get({game::session::scene_stamp(scene), top_page(), selected_row},
                             [&]() -> std::optional<float> {
                               const auto strip = top_page_carousel();
                               if (!strip) return std::nullopt;
                               return shell::carousel_target_offset(scene, strip, page_rows(top_page()),
                                                                    selected_row);
                             });
}

bool Director::write_carousel_offset(std::int32_t offset) {
  return shell::write_carousel_offset(scene, top_page_carousel(), offset);
}

void Director::move_carousel_focus(ShellContext& context, const ShellInput& input) {
  const auto rows = page_rows(top_page());
  if (rows.empty()) return;
  // A selection carried over from a longer page is wrapped into this one's range, so 7 on a page
  // of 5 rows becomes 2; the check for no rows must come first, as a modulo by zero is undefined.
  selected_row %= rows.size();
  if (const auto* direction = std::get_if<shell_input::Direction>(&input)) {
    if (const auto next = carousel_focus_after(selected_row, rows.size(), direction->direction)) {
      selected_row = *next;
      carousel_snap = false;
    }
  }
  sync_menu_page(context);
}

void Director::advance_carousel(float dt) {
  // The snap stays pending until a target exists, so a strip whose target comes later is still
  // placed at once.
  if (carousel_snap) {
    if (const auto target = carousel_target_offset()) {
      carousel_snap = false;
      carousel_offset = *target;
      write_carousel_offset(carousel_offset_int(*target));
    }
    return;
  }
  // A drag owns the offset until it is released.
  if (carousel_drag) return;
  std::optional<float> target;
  {
    const auto scope = qartore::perf::scope("advance.carousel.target");
    target = carousel_target_offset();
  }
  if (!target) {
    // The offset is forgotten with its strip, so a later one does not ease from the position of
    // another.
    carousel_offset.reset();
    return;
  }
  // Easing goes on from the kept fractional offset, not from the whole number written to the
  // scene, which would lose the small steps.
  carousel_offset = ease_carousel_offset(carousel_offset, *target, dt);
  const auto scope = qartore::perf::scope("advance.carousel.write");
  write_carousel_offset(carousel_offset_int(*carousel_offset));
}

std::optional<IoResult<bool>> Director::handle_carousel_pointer(ShellContext& context,
                                                                 const shell_input::Pointer& pointer) {
  const auto strip = top_page_carousel();
  if (!strip) return std::nullopt;
  const auto cards = page_rows(top_page());
  if (carousel_drag) {
    if (pointer.phase == PointerKind::Move) {
      const float delta = static_cast<float>(std::int64_t{pointer.column} - carousel_drag->press_column);
      // Once set it stays set, so a drag that returns to its first column still ends as a drag and
      // activates nothing.
      if (delta != 0.0f) carousel_drag->moved = true;
      // Dragging right lowers the offset: pressed at column 40 with offset 30, the pointer at 52
      // gives 30 - 12 = 18, and at 80 the -10 is held at 0.
      carousel_offset = std::max(carousel_drag->offset_at_press - delta, 0.0f);
      write_carousel_offset(carousel_offset_int(*carousel_offset));
    } else if (pointer.phase == PointerKind::Up) {
      // The drag is taken out before anything acts on it, so advance_carousel eases again from the
      // next frame even when the activation below fails.
      const CarouselDrag drag = *std::exchange(carousel_drag, std::nullopt);
      if (drag.moved) {
        if (carousel_offset) {
          if (const auto nearest = nearest_carousel_card(scene, strip, cards, *carousel_offset)) selected_row = *nearest;
        }
        carousel_snap = false;
      } else if (drag.card) {
        selected_row = *drag.card;
        if (*drag.card < cards.size() && place_name_caret(context, cards[*drag.card], pointer.column, pointer.row))
          return IoResult<bool>(false);
        return handle_menu_input(context, shell_input::Activate{});
      }
    }
    return IoResult<bool>(false);
  }
  if (pointer.phase != PointerKind::Down || pointer.button != PointerButton::Left) return std::nullopt;
  const auto card = carousel_card_at(scene, *strip, cards, pointer.column, pointer.row, carousel_offset);
  if (!card) return std::nullopt;
  // While no offset is kept, the drag starts from where the focused card would be centred, or from
  // 0 without a target.
  const float at_press = carousel_offset ? *carousel_offset : carousel_target_offset().value_or(0.0f);
  carousel_drag = CarouselDrag{card, pointer.column, at_press, false};
  return IoResult<bool>(false);
}

}  // namespace qarto::shell
