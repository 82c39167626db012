/*
 * Gives the input method's messages their debug forms and their JSON form. Writing builds an
 * object field by field, nesting the codecs of the inner types. Reading goes through a record
 * reader that hands a callback each field with its index; the callback fills a local value, which
 * is returned only if the whole record succeeded. One table of action names serves both forms, and
 * its order is tied to the action variant and to the index checks in the action reader.
 */
#include "qartore/input/method.hpp"

#include <array>
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "qartore/text_edit/text_state_json.hpp"

namespace {

// The actions' names in their order, in debug forms and JSON alike.
constexpr std::array<std::string_view, 4> action_names{"Edit", "Submit", "Cancel", "NextField"};

}  // namespace

namespace qartore::input::method {

// Ids start at 1 and go up by one per call, so 0 is not handed out and no id repeats until the
// 32-bit counter wraps. Relaxed order is enough because the atomic increment alone keeps
// concurrent callers apart; no other data is published through it.
SessionId SessionId::fresh() {
  static std::atomic<std::uint32_t> next{1};
  return SessionId{next.fetch_add(1, std::memory_order_relaxed)};
}

core::DebugRepr debug_repr(SessionId id) { return core::DebugRepr::tuple("SessionId", {core::debug_repr(id.value)}); }

core::DebugRepr debug_repr(const InputMethodAction& action) {
  // Edit is the one action shown with its payload; the others print as a bare name, found by the
  // variant's index.
  if (const auto* edit = std::get_if<InputMethodAction::Edit>(&action.value))
    return core::DebugRepr::tuple("Edit", {text_edit::debug_repr(edit->state)});
  return core::DebugRepr::leaf(std::string(action_names[action.value.index()]));
}

core::DebugRepr debug_repr(const InputMethodEvent& event) {
  return core::DebugRepr::record("InputMethodEvent",
                                 {{"session", debug_repr(event.session)}, {"action", debug_repr(event.action)}});
}

core::DebugRepr debug_repr(const TextSession& session) {
  return core::DebugRepr::record("TextSession", {{"id", debug_repr(session.id)},
                                                 {"state", text_edit::debug_repr(session.state)},
                                                 {"field", core::debug_repr(session.field)}});
}

// The optional session is spelled out as Some(...) or None, so an empty request still shows the
// field.
core::DebugRepr debug_repr(const InputMethodRequest& request) {
  return core::DebugRepr::record(
      "InputMethodRequest",
      {{"session", request.session ? core::DebugRepr::tuple("Some", {debug_repr(*request.session)})
                                   : core::DebugRepr::leaf("None")},
       core::debug_field("fields", request.fields)});
}

}  // namespace qartore::input::method

namespace qartore::json {
namespace {

using input::method::InputMethodAction;
using input::method::InputMethodEvent;
using input::method::InputMethodGeometry;
using input::method::InputMethodRequest;
using input::method::SessionId;
using input::method::TextSession;

// Reads one field into its slot through the slot type's codec.
template <typename T>
Result<void> read_into(const Node& node, T& slot) {
  // The slot is assigned only after a successful read, so a failure leaves its earlier value in
  // place.
  auto v = json::read<T>(node);
  if (!v) return std::unexpected(v.error());
  slot = std::move(*v);
  return {};
}

// Joins a record's outcome with the value its callback filled. An error wins, and the partly
// filled value is dropped, so callers don't see half a record.
template <typename T>
Result<T> finish(Result<void> done, T value) {
  if (!done) return std::unexpected(done.error());
  return value;
}

// An entry's position in these tables is the index the read callbacks branch on, so reordering a
// table means changing its callback too. The entries marked false are the ones whose absence the
// readers handle themselves.
constexpr std::array<FieldSpec, 2> action_fields{{{"kind"}, {"data", false}}};
constexpr std::array<FieldSpec, 2> event_fields{{{"session"}, {"action"}}};
constexpr std::array<FieldSpec, 3> session_fields{{{"id"}, {"state"}, {"field"}}};
constexpr std::array<FieldSpec, 2> request_fields{{{"session", false}, {"fields"}}};
constexpr std::array<FieldSpec, 6> geometry_fields{
    {{"width"}, {"height"}, {"offset_x"}, {"offset_y"}, {"cell_width"}, {"cell_height"}}};

}  // namespace

// The number is taken as it stands and leaves the counter behind fresh() alone.
Result<SessionId> Codec<SessionId>::read(const Node& node) {
  auto v = node.read_u32();
  if (!v) return std::unexpected(v.error());
  return SessionId{*v};
}
Value Codec<SessionId>::write(const SessionId& id) { return Value::unsigned_integer(id.value); }

// Both fields are only collected at first, because how the data is read depends on the kind, and
// JSON may give the two in either order. The decision falls once the record is complete.
Result<InputMethodAction> Codec<InputMethodAction>::read(const Node& node) {
  std::optional<std::size_t> kind;
  std::optional<Node> data;
  auto done = read_record(node, RecordShape{"struct InputMethodAction", action_fields, false},
                          [&](std::size_t i, const Node& field) -> Result<void> {
                            if (i == 1) {
                              // Kept unread, since the kind may not be known yet.
                              data = field;
                              return {};
                            }
                            auto index = field.read_variant(action_names, "enum InputMethodAction");
                            if (!index) return std::unexpected(index.error());
                            kind = *index;
                            return {};
                          });
  if (!done) return std::unexpected(done.error());
  // Dereferenced without a check: this relies on the record reader failing when the kind, which is
  // not marked false in its table, is absent.
  if (*kind == 0) {
    // The record accepts a missing payload for the sake of the other kinds, so Edit has to insist
    // on it here.
    if (!data) return fail("missing field `data`");
    auto state = json::read<text_edit::TextState>(*data);
    if (!state) return std::unexpected(state.error());
    return InputMethodAction{InputMethodAction::Edit{std::move(*state)}};
  }
  // The kinds without a payload accept an absent or null one: Submit with null data reads as
  // Submit, while Submit with data 1 is an error.
  if (data && !data->value().is_null()) return std::unexpected(data->invalid_type("unit variant"));
  // These numbers are positions in the name table; Edit, number 0, has already returned, and 3
  // falls to the default.
  switch (*kind) {
    case 1: return InputMethodAction{InputMethodAction::Submit{}};
    case 2: return InputMethodAction{InputMethodAction::Cancel{}};
    default: return InputMethodAction{InputMethodAction::NextField{}};
  }
}
Value Codec<InputMethodAction>::write(const InputMethodAction& action) {
  Value v = Value::object();
  v.insert("kind", Value::string(std::string(action_names[action.value.index()])));
  // Only Edit gets a data field. Cancel is written as its kind alone, which the reader accepts.
  if (const auto* edit = std::get_if<InputMethodAction::Edit>(&action.value)) v.insert("data", json::write(edit->state));
  return v;
}

Result<InputMethodEvent> Codec<InputMethodEvent>::read(const Node& node) {
  InputMethodEvent event;
  auto done = read_record(node, RecordShape{"struct InputMethodEvent", event_fields},
                          [&](std::size_t i, const Node& field) {
                            // Index 0 is the session and 1 the action, as in the field table.
                            return i == 0 ? read_into(field, event.session) : read_into(field, event.action);
                          });
  // The event is moved only now that the record reader has returned, since the callback fills it
  // by reference.
  return finish(std::move(done), std::move(event));
}
Value Codec<InputMethodEvent>::write(const InputMethodEvent& event) {
  Value v = Value::object();
  v.insert("session", json::write(event.session));
  v.insert("action", json::write(event.action));
  return v;
}

Result<TextSession> Codec<TextSession>::read(const Node& node) {
  TextSession session;
  // Each field is read by its own type's codec, so an error inside the text state or the field
  // rectangle ends the whole read.
  auto done = read_record(node, RecordShape{"struct TextSession", session_fields},
                          [&](std::size_t i, const Node& field) -> Result<void> {
                            switch (i) {
                              case 0: return read_into(field, session.id);
                              case 1: return read_into(field, session.state);
                              default: return read_into(field, session.field);
                            }
                          });
  return finish(std::move(done), std::move(session));
}
Value Codec<TextSession>::write(const TextSession& session) {
  Value v = Value::object();
  v.insert("id", json::write(session.id));
  v.insert("state", json::write(session.state));
  v.insert("field", json::write(session.field));
  return v;
}

Result<InputMethodRequest> Codec<InputMethodRequest>::read(const Node& node) {
  InputMethodRequest request;
  auto done = read_record(node, RecordShape{"struct InputMethodRequest", request_fields},
                          [&](std::size_t i, const Node& field) -> Result<void> {
                            if (i == 0) {
                              // An explicit null means the same as a missing field: the session
                              // stays empty. It must be caught before the session codec, which
                              // expects a record.
                              if (field.value().is_null()) return {};
                              TextSession session;
                              auto r = read_into(field, session);
                              // Set only after a full read, so a failed session does not leave a
                              // default one in the request.
                              if (r) request.session = std::move(session);
                              return r;
                            }
                            auto items = field.read_seq("a sequence");
                            if (!items) return std::unexpected(items.error());
                            // Rectangles keep their order and duplicates; the first bad one stops
                            // the loop, and those already added are dropped with the request.
                            for (const Node& item : *items) {
                              core::Rect2i rect;
                              auto r = read_into(item, rect);
                              if (!r) return r;
                              request.fields.push_back(rect);
                            }
                            return {};
                          });
  return finish(std::move(done), std::move(request));
}
Value Codec<InputMethodRequest>::write(const InputMethodRequest& request) {
  Value v = Value::object();
  // An empty session is written as null rather than left out, so a default request gives a null
  // session and an empty fields array.
  v.insert("session", request.session ? json::write(*request.session) : Value::null());
  Value fields = Value::array();
  for (const core::Rect2i& rect : request.fields) fields.push(json::write(rect));
  v.insert("fields", std::move(fields));
  return v;
}

Result<InputMethodGeometry> Codec<InputMethodGeometry>::read(const Node& node) {
  InputMethodGeometry g;
  // Each of the six fields must be present, as none is marked false in the table; index 5 falls to
  // the default.
  auto done = read_record(node, RecordShape{"struct InputMethodGeometry", geometry_fields},
                          [&](std::size_t i, const Node& field) -> Result<void> {
                            switch (i) {
                              case 0: return read_into(field, g.width);
                              case 1: return read_into(field, g.height);
                              case 2: return read_into(field, g.offset_x);
                              case 3: return read_into(field, g.offset_y);
                              case 4: return read_into(field, g.cell_width);
                              default: return read_into(field, g.cell_height);
                            }
                          });
  return finish(std::move(done), g);
}
Value Codec<InputMethodGeometry>::write(const InputMethodGeometry& g) {
  Value v = Value::object();
  v.insert("width", Value::unsigned_integer(g.width));
  v.insert("height", Value::unsigned_integer(g.height));
  // The offsets are written as signed integers so that they can be negative, unlike the sizes
  // around them.
  v.insert("offset_x", Value::integer(g.offset_x));
  v.insert("offset_y", Value::integer(g.offset_y));
  v.insert("cell_width", Value::unsigned_integer(g.cell_width));
  v.insert("cell_height", Value::unsigned_integer(g.cell_height));
  return v;
}

}  // namespace qartore::json
