// Edit-buffer texts typed into the editor, read as every attribute kind and
// every list kind. The first byte picks the kind, the second a component (or
// none), the rest is the text. Reading never crashes; a value that reads is
// shown as a text that reads back equal (floats: once rounded to three
// decimals, the text is stable), and a component edit keeps every other field.
// The same text is also read as a typed preview size, which reads back from
// its own "WxH" form and ignores blanks around it.
#include <array>
#include <optional>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qarto/editor/modals.hpp"
#include "qartore/authoring/attributes.hpp"
#include "qartore/core/debug.hpp"

using qartore::attributes::AttributeKind;
using qartore::attributes::AttributeValue;
using qartore::attributes::KindIndex;
using namespace qartore::authoring;

namespace {

AttributeKind kind_for(std::uint8_t selector) {
  constexpr std::size_t plain = qartore::attributes::kind_count;
  const std::size_t pick = selector % (plain + 5);
  if (pick < plain) {
    const auto index = static_cast<KindIndex>(pick);
    return index == KindIndex::List ? AttributeKind::list_of(KindIndex::String) : AttributeKind(index);
  }
  constexpr std::array<KindIndex, 4> items{KindIndex::Vec2i, KindIndex::Color, KindIndex::Int, KindIndex::Float};
  if (pick - plain < items.size()) return AttributeKind::list_of(items[pick - plain]);
  return AttributeKind::list_of(AttributeKind::list_of(KindIndex::Int));
}

bool holds_floats(const AttributeValue& value) {
  const KindIndex index = value.index();
  return index == KindIndex::Float || index == KindIndex::Vec2f || index == KindIndex::Vec3f;
}

void check_round_trip(const AttributeKind& kind, const AttributeValue& value) {
  const std::string text = edit_buffer_from_value(value);
  auto again = parse_edit_buffer(kind, std::nullopt, std::nullopt, text);
  fuzz::check(again.has_value(), "a value's text reads back", again ? text : again.error().message() + "\n" + text);
  if (!holds_floats(value)) {
    fuzz::check(*again == value, "a value's text reads back equal", text + "\n" + qartore::core::debug(*again));
    return;
  }
  // Floats come back rounded; rounded once, the text no longer changes.
  const std::string rounded = edit_buffer_from_value(*again);
  auto stable = parse_edit_buffer(kind, std::nullopt, std::nullopt, rounded);
  fuzz::check(stable && *stable == *again && edit_buffer_from_value(*stable) == rounded,
              "a rounded float text is stable", text + "\n" + rounded);
}

void check_preview_size(std::string_view text) {
  const auto size = qarto::editor::parse_preview_size(text);
  fuzz::check(qarto::editor::parse_preview_size(" " + std::string(text) + "\t") == size,
              "blanks around a size change nothing", std::string(text));
  if (!size) return;
  const std::string spelled = std::to_string(size->width) + "x" + std::to_string(size->height);
  fuzz::check(qarto::editor::parse_preview_size(spelled) == size, "a size reads back from its own form", spelled);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const AttributeKind kind = kind_for(data[0]);
  const std::optional<std::size_t> component = data[1] == 0xff ? std::nullopt : std::optional<std::size_t>(data[1] % 8);
  const std::string_view text = fuzz::as_text(data + 2, size - 2);
  check_preview_size(text);

  auto value = parse_edit_buffer(kind, std::nullopt, std::nullopt, text);
  if (!value) {
    fuzz::check(!value.error().message().empty(), "a refusal has a message");
    return 0;
  }
  fuzz::check(value->kind() == kind, "a read value has the kind asked for", qartore::core::debug(*value));
  check_round_trip(kind, *value);

  if (!component) return 0;
  const auto components = component_labels_and_values(*value);
  auto edited = parse_edit_buffer(kind, component, *value, "-7");
  fuzz::check(edited.has_value() == (components && *component < components->size()),
              "a component edit works exactly where the value has that component");
  if (edited) {
    auto fields = component_labels_and_values(*edited).value();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const std::int32_t expected = i == *component ? -7 : (*components)[i].second;
      fuzz::check(fields[i].second == expected, "a component edit changes that component alone");
    }
    fuzz::check(edit_buffer_from_value(*edited, component) == "-7", "a component's text is its number");
  }
  return 0;
}
