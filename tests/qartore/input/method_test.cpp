// The input-method types: fresh session ids count up, and every type reads
// back what it writes, with the JSON reader's messages for wrong shapes.
#include <gtest/gtest.h>

#include "qartore/input/method.hpp"
#include "qartore/input/packet.hpp"
#include "qartore/json/write.hpp"

namespace {

using namespace qartore::input::method;
namespace json = qartore::json;

// Compact output has no spaces between tokens, so the tests can compare it with literal text.
template <typename T>
std::string written(const T& value) {
  return json::write_compact(json::write(value));
}

// Failures in parsing the text and in converting the node both come back through the one result.
template <typename T>
json::Result<T> read(std::string_view text) {
  return json::read_text<T>(text, [](const json::Node& n) { return json::read<T>(n); });
}

TEST(SessionId, FreshIdsCountUpFromOne) {
  const SessionId a = SessionId::fresh();
  const SessionId b = SessionId::fresh();
  // The first id is only bounded from below, because ids count on for the whole process and
  // another test may have taken some. The next one must follow directly.
  EXPECT_GE(a.value, 1u);
  EXPECT_EQ(b.value, a.value + 1);
  // A default id is 0, so it cannot be mistaken for the first fresh ones.
  EXPECT_EQ(SessionId{}.value, 0u);
}

TEST(InputMethodJson, RoundTrips) {
  qartore::text_edit::TextState state{"héllo", 3, 1, qartore::text_edit::TextRange{1, 3}};
  const InputMethodEvent edit{SessionId{7}, InputMethodAction{InputMethodAction::Edit{state}}};
  // The literal text pins field names and their order. A round trip alone would still pass if
  // writer and reader were renamed together.
  EXPECT_EQ(written(edit),
            R"({"session":7,"action":{"kind":"Edit","data":{"text":"héllo","caret":3,"selection_anchor":1,)"
            R"("composition":{"start":1,"end":3}}}})");
  EXPECT_EQ(read<InputMethodEvent>(written(edit)), edit);
  // These kinds carry no data, so the kind alone has to bring back the right alternative.
  for (const InputMethodAction& action : {InputMethodAction{InputMethodAction::Submit{}},
                                          InputMethodAction{InputMethodAction::Cancel{}},
                                          InputMethodAction{InputMethodAction::NextField{}}}) {
    EXPECT_EQ(read<InputMethodAction>(written(action)), action) << written(action);
  }
  EXPECT_EQ(written(InputMethodAction{InputMethodAction::NextField{}}), R"({"kind":"NextField"})");

  InputMethodRequest request{TextSession{SessionId{2}, {"ab", 2, 2, std::nullopt}, {{1, 2}, {10, 1}}},
                             {{{1, 2}, {10, 1}}, {{1, 4}, {10, 1}}}};
  EXPECT_EQ(read<InputMethodRequest>(written(request)), request) << written(request);
  // An absent session is written as an explicit null, yet the reader also takes a missing session
  // field as absent, as the next line shows.
  EXPECT_EQ(written(InputMethodRequest{}), R"({"session":null,"fields":[]})");
  EXPECT_EQ(read<InputMethodRequest>(R"({"fields":[]})"), InputMethodRequest{});

  // All six numbers differ, so a value read into the wrong field breaks the equality. The -4 shows
  // that a sign survives.
  const InputMethodGeometry geometry{960, 720, -4, 6, 12, 24};
  EXPECT_EQ(read<InputMethodGeometry>(written(geometry)), geometry) << written(geometry);
}

// A kind that needs data is refused without it, and a kind without data is refused when given
// some, even an empty object. The bare string form is refused as well.
TEST(InputMethodJson, WrongShapesAreNamed) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {R"({"kind":"Paste"})", "unknown variant `Paste`, expected one of `Edit`, `Submit`, `Cancel`, `NextField`"},
      {R"({"kind":"Edit"})", "missing field `data`"},
      {R"({"kind":"Submit","data":{}})", "invalid type: map, expected unit variant"},
      {R"("Submit")", "invalid type: string \"Submit\", expected struct InputMethodAction"},
      {R"({"data":null})", "missing field `kind`"},
  };
  for (const auto& c : cases) {
    auto r = read<InputMethodAction>(c.text);
    ASSERT_FALSE(r.has_value()) << c.text;
    // Only the start is compared, so the reader may add more after the expected text.
    EXPECT_TRUE(r.error().message().starts_with(c.message)) << c.text << " -> " << r.error().message();
  }
  // The text is valid JSON and the action is well formed. The error comes from the range of the
  // session, which as a u32 cannot hold -1.
  auto event = read<InputMethodEvent>(R"({"session":-1,"action":{"kind":"Cancel"}})");
  ASSERT_FALSE(event.has_value());
  EXPECT_TRUE(event.error().message().starts_with("invalid value: integer `-1`, expected u32")) << event.error().message();
}

// The forms differ by payload: a bare name without one, braces with named fields, or round
// brackets around a single wrapped value.
TEST(InputPacket, DebugForms) {
  using qartore::input::InputPacket;
  EXPECT_EQ(qartore::core::debug(InputPacket{InputPacket::Close{}}), "Close");
  EXPECT_EQ(qartore::core::debug(InputPacket{InputPacket::Visibility{false}}), "Visibility { visible: false }");
  EXPECT_EQ(qartore::core::debug(InputPacket{InputPacket::Gamepad{{true, qartore::input::GamepadButton::Start}}}),
            "Gamepad(GamepadInput { released: true, button: Start })");
  EXPECT_EQ(qartore::core::debug(InputPacket{InputPacket::InputMethod{{SessionId{3}, {InputMethodAction::Cancel{}}}}}),
            "InputMethod(InputMethodEvent { session: SessionId(3), action: Cancel })");
}

}  // namespace
