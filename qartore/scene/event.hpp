// Scene events: a value addressed to one node, with one of eleven kinds. Input,
// widgets and the game world talk to scene nodes through them; node-type
// event hooks answer with commands (command.hpp).
//
//   Key, KeyPhase, PointerPhase, PointerButton, EventModifiers   input parts
//   SceneEventKind                                               the eleven kinds
//   SceneEvent                                                   kind, id, target
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "qartore/attributes/value.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/vec.hpp"
#include "qartore/input/key.hpp"
#include "qartore/scene/payload.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qartore::scene {

// A key as scene events carry it: a named key by its scene name ("enter",
// "left", "page_up"), or a character as its UTF-8 text.
struct Key {
  struct Named {
    std::string name;
    friend bool operator==(const Named&, const Named&) = default;
  };
  struct Character {
    std::string text;
    friend bool operator==(const Character&, const Character&) = default;
  };

  std::variant<Named, Character> value;

  static Key named(std::string name) { return {Named{std::move(name)}}; }
  static Key character(std::string text) { return {Character{std::move(text)}}; }
  // A character key gives its character in UTF-8; a named key its scene name.
  static Key from_code(const input::KeyCode& code);

  // The scene name of a named key, else nullptr.
  const std::string* name() const;
  friend bool operator==(const Key&, const Key&) = default;
};

// The numbering is the input model's. Widgets ignore releases.
enum class KeyPhase : std::uint8_t { Press = 0, Release = 1, Repeat = 2 };
// A scroll step carries its amount in the event's `scroll`.
enum class PointerPhase : std::uint8_t { Press = 0, Move = 1, Release = 2, Scroll = 3 };
enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2, None = 255 };

struct EventModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  friend bool operator==(const EventModifiers&, const EventModifiers&) = default;
};

// What happened, with its data. The alternatives are in their fixed order: the
// variant index is the kind's number.
struct SceneEventKind {
  struct Pointer {
    core::Vec2i position;  // the pointer cell relative to the target's box
    core::Vec2i scroll;    // the amount of a scroll step, horizontal first
    PointerPhase phase = PointerPhase::Press;
    PointerButton button = PointerButton::Primary;
    EventModifiers modifiers;
    friend bool operator==(const Pointer&, const Pointer&) = default;
  };
  struct Key {
    scene::Key key;
    EventModifiers modifiers;
    KeyPhase phase = KeyPhase::Press;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Text {
    std::string text;
    friend bool operator==(const Text&, const Text&) = default;
  };
  // Replaces a text input's whole edit state.
  struct TextEdit {
    text_edit::TextState state;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
  };
  struct Flag {
    bool value = false;
    friend bool operator==(const Flag&, const Flag&) = default;
  };
  struct Message {
    std::string text;
    friend bool operator==(const Message&, const Message&) = default;
  };
  struct Action {
    std::string action;
    std::int32_t index = -1;  // -1: none
    friend bool operator==(const Action&, const Action&) = default;
  };
  struct ValueChanged {
    std::string action;
    attributes::AttributeValue value;
    friend bool operator==(const ValueChanged&, const ValueChanged&) = default;
  };
  struct Submit {
    std::string text;
    friend bool operator==(const Submit&, const Submit&) = default;
  };
  // A lifecycle state name of the target.
  struct LifecycleState {
    std::string state;
    friend bool operator==(const LifecycleState&, const LifecycleState&) = default;
  };
  // The game's own event.
  struct Game {
    EventPayload payload;
    friend bool operator==(const Game&, const Game&) = default;
  };

  using Value =
      std::variant<Pointer, Key, Text, TextEdit, Flag, Message, Action, ValueChanged, Submit, LifecycleState, Game>;
  Value value;

  template <typename V>
    requires std::is_constructible_v<Value, V&&>
  SceneEventKind(V&& v) : value(std::forward<V>(v)) {}  // NOLINT: every kind converts

  static SceneEventKind game(EventPayload payload) { return Game{std::move(payload)}; }

  template <typename T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
  // The game payload when this is a `Game` event holding a T, else nullptr.
  template <typename T>
  const T* game_payload() const {
    const auto* game = std::get_if<Game>(&value);
    return game ? game->payload.get<T>() : nullptr;
  }
  std::size_t index() const { return value.index(); }

  friend bool operator==(const SceneEventKind&, const SceneEventKind&) = default;
};

struct SceneEvent {
  SceneEventKind kind;
  core::EventId id;
  core::NodeId target;
  friend bool operator==(const SceneEvent&, const SceneEvent&) = default;
};

// Named("enter"), Character("a")
core::DebugRepr debug_repr(const Key& key);
core::DebugRepr debug_repr(KeyPhase phase);
core::DebugRepr debug_repr(PointerPhase phase);
core::DebugRepr debug_repr(PointerButton button);
core::DebugRepr debug_repr(const EventModifiers& modifiers);
// Submit("x"), Action { action: "x", index: -1 }, Game(...)
core::DebugRepr debug_repr(const SceneEventKind& kind);
// SceneEvent { kind: ..., id: EventId(1), target: NodeId(2) }
core::DebugRepr debug_repr(const SceneEvent& event);

}  // namespace qartore::scene
