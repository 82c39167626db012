// Text input through a platform input method: the events a host's input
// method reports for one text session, and what the application asks of it
// after each frame. All of them read and write through `json::Codec`.
//
//   SessionId            one text session; fresh ids count 1, 2, 3, ...
//   InputMethodAction    Edit (a whole new text state), Submit, Cancel, NextField
//   InputMethodEvent     an action for one session
//   TextSession          the open session: id, text state, field rectangle
//   InputMethodRequest   the open session, if any, and the page's text fields
//   InputMethodGeometry  where the cell grid sits in the window, in pixels
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "qartore/core/debug.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/json/codec.hpp"
#include "qartore/text_edit/text_state.hpp"

namespace qartore::input::method {

struct SessionId {
  // 0 is no session: `fresh` never gives it.
  std::uint32_t value = 0;

  // The next value of one process-wide atomic counter that starts at 1.
  static SessionId fresh();

  friend auto operator<=>(const SessionId&, const SessionId&) = default;
};

// In this order; the shell answers the three without payload with Activate,
// Back and Activate.
struct InputMethodAction {
  struct Edit {
    text_edit::TextState state;
    friend bool operator==(const Edit&, const Edit&) = default;
  };
  struct Submit {
    friend bool operator==(const Submit&, const Submit&) = default;
  };
  struct Cancel {
    friend bool operator==(const Cancel&, const Cancel&) = default;
  };
  struct NextField {
    friend bool operator==(const NextField&, const NextField&) = default;
  };

  std::variant<Edit, Submit, Cancel, NextField> value;
  friend bool operator==(const InputMethodAction&, const InputMethodAction&) = default;
};

struct InputMethodEvent {
  SessionId session;
  InputMethodAction action;
  friend bool operator==(const InputMethodEvent&, const InputMethodEvent&) = default;
};

struct TextSession {
  SessionId id;
  text_edit::TextState state;
  core::Rect2i field;  // the field's cell rectangle on screen
  friend bool operator==(const TextSession&, const TextSession&) = default;
};

// Empty (no session, no fields) when the page has no text field.
struct InputMethodRequest {
  std::optional<TextSession> session;
  std::vector<core::Rect2i> fields;
  friend bool operator==(const InputMethodRequest&, const InputMethodRequest&) = default;
};

struct InputMethodGeometry {
  std::uint32_t width = 0;   // the window's physical pixels
  std::uint32_t height = 0;
  std::int32_t offset_x = 0;  // pixels left of and above the grid
  std::int32_t offset_y = 0;
  std::uint32_t cell_width = 1;
  std::uint32_t cell_height = 1;
  friend bool operator==(const InputMethodGeometry&, const InputMethodGeometry&) = default;
};

core::DebugRepr debug_repr(SessionId id);
core::DebugRepr debug_repr(const InputMethodAction& action);
core::DebugRepr debug_repr(const InputMethodEvent& event);
core::DebugRepr debug_repr(const TextSession& session);
core::DebugRepr debug_repr(const InputMethodRequest& request);

}  // namespace qartore::input::method

namespace qartore::json {

// SessionId: a bare number. InputMethodAction: {"kind": "Edit", "data": TextState}
// or {"kind": "Submit"}. The records: objects keyed by their field names
// ("session" and "action"; "id", "state" and "field"; "session" (null or
// absent for none) and "fields"; the six geometry numbers).
#define QARTO_JSON_CODEC(T)                  \
  template <>                                \
  struct Codec<T> {                          \
    static Result<T> read(const Node& node); \
    static Value write(const T& value);      \
  }

QARTO_JSON_CODEC(input::method::SessionId);
QARTO_JSON_CODEC(input::method::InputMethodAction);
QARTO_JSON_CODEC(input::method::InputMethodEvent);
QARTO_JSON_CODEC(input::method::TextSession);
QARTO_JSON_CODEC(input::method::InputMethodRequest);
QARTO_JSON_CODEC(input::method::InputMethodGeometry);

#undef QARTO_JSON_CODEC

}  // namespace qartore::json
