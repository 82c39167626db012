/*
 * Converts input key codes into scene keys and renders scene events and their parts as debug
 * values. Rendering is nested: an event's representation contains that of its kind, which in turn
 * contains those of its key, phase, button, modifiers or payload. The enum overloads share one
 * lookup helper that falls back to the number for a value without a name. Nothing here changes an
 * event or keeps state, so the functions can be called in any order.
 */
#include "qartore/scene/event.hpp"

#include <type_traits>

namespace qartore::scene {
namespace {

using core::DebugRepr;
using core::debug_field;

// Searches the pairs in order and returns the first match. A value outside the list, such as a
// `PointerButton` cast from 7, is shown by its underlying number instead of failing, so an
// enumerator added without a pair here also prints as a number.
template <typename E>
DebugRepr enum_repr(E value, std::initializer_list<std::pair<E, const char*>> names) {
  for (const auto& [v, name] : names)
    if (v == value) return DebugRepr::leaf(name);
  return core::debug_repr(static_cast<std::underlying_type_t<E>>(value));
}

}  // namespace

// A character is tried first, and anything else must be a `KeyName`, or `std::get` throws. U+0061
// becomes the one-byte text "a", while U+00E9 becomes a two-byte text, so the length of `text` is
// not a character count.
Key Key::from_code(const input::KeyCode& code) {
  if (const auto* c = std::get_if<char32_t>(&code.value)) return character(input::utf8_text(*c));
  return named(std::get<input::KeyName>(code.value).as_scene_name());
}

// The pointer refers to the string inside this key, so it is valid only while the key lives and
// keeps its value.
const std::string* Key::name() const {
  const auto* named = std::get_if<Named>(&value);
  return named ? &named->name : nullptr;
}

// The wrapper tells apart keys with equal text: `Named("a")` and `Character("a")` are different
// values.
DebugRepr debug_repr(const Key& key) {
  if (const auto* named = std::get_if<Key::Named>(&key.value))
    return DebugRepr::tuple("Named", {core::debug_repr(named->name)});
  return DebugRepr::tuple("Character", {core::debug_repr(std::get<Key::Character>(key.value).text)});
}

DebugRepr debug_repr(KeyPhase phase) {
  return enum_repr(phase, {{KeyPhase::Press, "Press"}, {KeyPhase::Release, "Release"}, {KeyPhase::Repeat, "Repeat"}});
}

DebugRepr debug_repr(PointerPhase phase) {
  return enum_repr(phase, {{PointerPhase::Press, "Press"},
                           {PointerPhase::Move, "Move"},
                           {PointerPhase::Release, "Release"},
                           {PointerPhase::Scroll, "Scroll"}});
}

DebugRepr debug_repr(PointerButton button) {
  return enum_repr(button, {{PointerButton::Primary, "Primary"},
                            {PointerButton::Secondary, "Secondary"},
                            {PointerButton::Middle, "Middle"},
                            {PointerButton::None, "None"}});
}

DebugRepr debug_repr(const EventModifiers& m) {
  return DebugRepr::record("EventModifiers",
                           {debug_field("ctrl", m.ctrl), debug_field("shift", m.shift), debug_field("alt", m.alt)});
}

// The lambda is instantiated once per alternative, and `if constexpr` discards the branches whose
// members that alternative lacks. `K::Key` has to be qualified, because plain `Key` here means the
// scene key, not the event kind.
DebugRepr debug_repr(const SceneEventKind& kind) {
  using K = SceneEventKind;
  return std::visit(
      [](const auto& v) -> DebugRepr {
        using T = std::decay_t<decltype(v)>;
        // `T` is the decayed type because `v` is a const reference, and `std::is_same_v` would
        // match none of the alternatives with that left on.
        if constexpr (std::is_same_v<T, K::Pointer>) {
          return DebugRepr::record("Pointer", {debug_field("position", v.position), debug_field("scroll", v.scroll),
                                               debug_field("phase", v.phase), debug_field("button", v.button),
                                               debug_field("modifiers", v.modifiers)});
        } else if constexpr (std::is_same_v<T, K::Key>) {
          return DebugRepr::record("Key", {debug_field("key", v.key), debug_field("modifiers", v.modifiers),
                                           debug_field("phase", v.phase)});
        } else if constexpr (std::is_same_v<T, K::Text>) {
          return DebugRepr::tuple("Text", {core::debug_repr(v.text)});
        } else if constexpr (std::is_same_v<T, K::TextEdit>) {
          return DebugRepr::tuple("TextEdit", {debug_repr(v.state)});
        } else if constexpr (std::is_same_v<T, K::Flag>) {
          return DebugRepr::tuple("Flag", {core::debug_repr(v.value)});
        } else if constexpr (std::is_same_v<T, K::Message>) {
          return DebugRepr::tuple("Message", {core::debug_repr(v.text)});
        } else if constexpr (std::is_same_v<T, K::Action>) {
          // The index is printed as stored, so an action without one shows -1.
          return DebugRepr::record("Action", {debug_field("action", v.action), debug_field("index", v.index)});
        } else if constexpr (std::is_same_v<T, K::ValueChanged>) {
          return DebugRepr::record("ValueChanged", {debug_field("action", v.action), debug_field("value", v.value)});
        } else if constexpr (std::is_same_v<T, K::Submit>) {
          return DebugRepr::tuple("Submit", {core::debug_repr(v.text)});
        } else if constexpr (std::is_same_v<T, K::LifecycleState>) {
          return DebugRepr::tuple("LifecycleState", {core::debug_repr(v.state)});
        } else {
          // The last branch takes whatever was not matched above, which is only `Game` now. A new
          // kind needs its own branch before it, or it is treated as a game event and fails to
          // compile if it has no `payload`.
          return DebugRepr::tuple("Game", {debug_repr(v.payload)});
        }
      },
      kind.value);
}

DebugRepr debug_repr(const SceneEvent& event) {
  return DebugRepr::record("SceneEvent", {debug_field("kind", event.kind), debug_field("id", event.id),
                                          debug_field("target", event.target)});
}

}  // namespace qartore::scene
