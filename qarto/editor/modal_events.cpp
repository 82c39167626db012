// The open modal's share of a batch of widget events: the rename and
// preview-size prompts, a choice list's filter field and list, the colour
// picker, and a click on the backdrop. Every event aimed inside the modal is
// taken here, whatever it is, so nothing behind the modal reacts to it.
#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "qarto/editor/core.hpp"
#include "qartore/attributes/value.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/gui/attrs.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::editor {

using qartore::attributes::AttributeValue;
using qartore::core::NodeId;
using qartore::scene::SceneEventKind;

namespace {

// An optional sign, then digits only, within 32 bits.
std::optional<std::int32_t> parse_i32(std::string_view text) {
  // The sign is taken off first because the digits are parsed as an unsigned magnitude. A lone "-"
  // is then empty and refused, and "+-5" fails the digit check.
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
  std::uint32_t magnitude = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // Negative numbers reach one further than positive ones: "-2147483648" has magnitude 2147483648,
  // which equals its limit and passes, while the same digits without the sign are refused.
  // Negating in unsigned arithmetic avoids overflowing a signed integer at that end.
  const std::uint32_t limit = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()) + (negative ? 1 : 0);
  if (magnitude > limit) return std::nullopt;
  return negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
}

}  // namespace

// Spaces, commas and "X" all become "x", and empty pieces between separators are skipped. "80, 24"
// turns into "80xx24" and yields 80 and 24; "80x24x2" has three pieces and "80x" one, so both are
// refused. Negative numbers pass here, and the caller raises them to 1.
std::optional<qartore::core::Size2i> parse_preview_size(std::string_view text) {
  std::string spelled(qartore::core::trim_white_space(text));
  std::ranges::replace_if(spelled, [](char c) { return c == ' ' || c == ',' || c == 'X'; }, 'x');
  std::vector<std::string_view> pieces;
  // The pieces are views into `spelled`, so it must stay alive and unchanged until both numbers
  // are parsed.
  std::string_view rest = spelled;
  while (true) {
    const auto cut = rest.find('x');
    const std::string_view piece = rest.substr(0, cut);
    if (!qartore::core::trim_white_space(piece).empty()) pieces.push_back(piece);
    if (cut == std::string_view::npos) break;
    rest.remove_prefix(cut + 1);
  }
  if (pieces.size() != 2) return std::nullopt;
  const auto width = parse_i32(pieces[0]);
  const auto height = parse_i32(pieces[1]);
  if (!width || !height) return std::nullopt;
  return qartore::core::Size2i{*width, *height};
}

EditorResult<bool> EditorCore::handle_modal_event(const qartore::scene::TypeRegistry& registry,
                                                 const qartore::assets::AssetStore& store,
                                                 qartore::gui::GuiState& gui,
                                                 const qartore::scene::SceneEvent& event) {
  // False tells the caller the event is not the modal's; every later normal return is true. The
  // parts are compared with the target one by one below, and a part this modal lacks is an empty
  // optional, which equals no node.
  if (!open_modal || !shell.is_descendant_of(event.target, open_modal->root)) return false;
  const NodeId target = event.target;
  const auto& kind = event.kind;

  if (target == open_modal->input) {
    const auto* submitted = kind.get_if<SceneEventKind::Submit>();
    // `rename` points into the open modal, so it may be used only before close_modal. The prompt
    // closes whether or not the new name was accepted; other events in the field are just
    // swallowed.
    if (const auto* rename = std::get_if<ModalRequest::Rename>(&open_modal->request.value)) {
      if (submitted == nullptr) return true;
      // A name the document refuses keeps the refusal on the status line.
      if (commit_attribute_value(rename->node, qartore::scene::attr_node_name(), std::nullopt,
                                 AttributeValue::string(submitted->text))) {
        status = fmt::format("renamed to {}", submitted->text);
        // The inspector's name field and title were seeded with the old name.
        rebuild_views();
      }
      close_modal(gui);
      return true;
    }
    if (std::holds_alternative<ModalRequest::CustomPreviewSize>(open_modal->request.value)) {
      if (submitted == nullptr) return true;
      // Text that cannot be read as a size also closes the prompt and leaves the current preview
      // as it was. "-5x24" does parse and becomes 1x24.
      if (const auto size = parse_preview_size(submitted->text)) {
        preview_size = qartore::core::Size2i{std::max(size->width, 1), std::max(size->height, 1)};
        canvas_renderer.clear_cache();
        status = fmt::format("preview {}x{}", preview_size->width, preview_size->height);
      } else {
        status = "preview size must be WIDTHxHEIGHT";
      }
      close_modal(gui);
      return true;
    }
    // Both prompts have returned by now, so this is a choice list's filter field. It keeps the
    // focus while one list is driven from it: typing refilters, up and down move the highlight,
    // Enter picks.
    if (const auto* changed = kind.get_if<SceneEventKind::ValueChanged>()) {
      if (const auto* text = changed->value.get_if<std::string>()) refilter_choice_modal(*text);
    } else if (submitted != nullptr) {
      const auto* list = open_modal->list ? shell.node(*open_modal->list) : nullptr;
      const auto* held = list != nullptr ? list->stored_attribute(qartore::gui::attr_gui_selected()) : nullptr;
      // A highlight that was never stored reads as 0, so Enter straight after opening picks the
      // first option.
      const auto* selected = held != nullptr ? held->get_if<std::int32_t>() : nullptr;
      // The pick must come before closing, since it reads the request and options from the open
      // modal. An error returns here with the modal still open.
      if (auto picked = commit_choice_modal_index(registry, store, selected != nullptr ? *selected : 0); !picked) {
        return std::unexpected(picked.error());
      }
      close_modal(gui);
    } else if (const auto* key = kind.get_if<SceneEventKind::Key>()) {
      const std::string* name = key->key.name();
      // Every phase but the release moves the highlight, so pressing and letting go of a key steps
      // once, not twice.
      if (name != nullptr && key->phase != qartore::scene::KeyPhase::Release) {
        if (*name == "up") move_choice_modal_selection(-1);
        if (*name == "down") move_choice_modal_selection(1);
      }
    }
    return true;
  }

  if (target == open_modal->list) {
    if (const auto* action = kind.get_if<SceneEventKind::Action>()) {
      if (auto picked = commit_choice_modal_index(registry, store, action->index); !picked) {
        return std::unexpected(picked.error());
      }
      close_modal(gui);
    }
    return true;
  }

  if (target == open_modal->picker) {
    const auto* changed = kind.get_if<SceneEventKind::ValueChanged>();
    // Other value changes from the picker are taken without effect and keep it open; only "commit"
    // and "clear" go on to close it.
    if (changed == nullptr || (changed->action != "commit" && changed->action != "clear")) return true;
    const auto* colour = changed->value.get_if<qartore::render::Color>();
    std::visit(qartore::core::Overloaded{
                   [&](const ModalRequest::BrushColor& brush) {
                     // A value without a plain colour, as when cleared, passes an empty choice.
                     // The first room that accepts the brush colour ends the search.
                     const std::optional<qartore::render::Color> chosen =
                         colour != nullptr ? std::optional(*colour) : std::nullopt;
                     for (WorkspaceRoom* room : rooms()) {
                       if (room->set_brush_colour(brush.background, chosen)) break;
                     }
                     status = "brush colour set";
                   },
                   [&](const ModalRequest::ColorEdit& edit) {
                     const ColorEditRequest& request = edit.request;
                     std::optional<AttributeValue> value;
                     // The value must match the attribute's type: a colour is wrapped for an
                     // optional attribute and written plain otherwise. An empty colour is let
                     // through only when the request is optional; for a required one nothing is
                     // written, though the picker still closes.
                     if (colour != nullptr) {
                       value = request.optional ? AttributeValue(qartore::render::OptionalColor(*colour))
                                                : AttributeValue(*colour);
                     } else if (const auto* none = changed->value.get_if<qartore::render::OptionalColor>();
                                none != nullptr && !*none && request.optional) {
                       value = changed->value;
                     }
                     if (!value) return;
                     // A colour the document refuses keeps the refusal on the status line.
                     const bool written = commit_attribute_value(request.node, request.attribute,
                                                                 request.list_index, std::move(*value));
                     reseed_views();
                     if (written) status = "edited colour";
                   },
                   [](const auto&) {},
               },
               open_modal->request.value);
    // `brush` and `edit` refer into the open modal's request, so closing has to wait until the
    // visit is done.
    close_modal(gui);
    return true;
  }

  // Only a primary release on the root node itself cancels. Clicks on the frame, labels or other
  // inner nodes have a different target and are swallowed.
  if (target == open_modal->root) {
    const auto* pointer = kind.get_if<SceneEventKind::Pointer>();
    if (pointer != nullptr && pointer->phase == qartore::scene::PointerPhase::Release &&
        pointer->button == qartore::scene::PointerButton::Primary) {
      close_modal(gui);
      status = "cancelled";
    }
  }
  return true;
}

}  // namespace qarto::editor
