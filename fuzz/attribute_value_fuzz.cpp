// Attribute values read from any JSON document through the three routes. The
// text and buffered routes see the same members in the same order, so they
// accept the same documents; the value route (last of repeated keys) accepts
// everything the text route does, with the same value. Only the text route's
// errors carry positions. A value that reads is written as text that reads
// back equal and is written again unchanged.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/attributes/value_json.hpp"
#include "qartore/json/read.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

namespace json = qartore::json;
using qartore::attributes::AttributeValue;
using qartore::attributes::read_attribute_value;
using qartore::attributes::write_attribute_value;

namespace {

json::Result<AttributeValue> read_on(const json::Value& doc, json::Route route) {
  auto value = read_attribute_value(json::Node(doc, route));
  if (!value) {
    const bool positioned = value.error().position.has_value();
    fuzz::check(positioned == (route == json::Route::Text), "only text route errors carry a position",
                value.error().message());
  }
  return value;
}

void check_round_trip(const AttributeValue& value) {
  const std::string text = json::write_pretty(write_attribute_value(value));
  auto doc = json::parse(text);
  fuzz::check(doc.has_value(), "a written value is JSON", text);
  auto again = read_attribute_value(json::Node(*doc, json::Route::Text));
  fuzz::check(again.has_value(), "a written value reads back", again ? text : again.error().message() + "\n" + text);
  fuzz::check(*again == value, "a written value reads back equal", text);
  fuzz::check(json::write_pretty(write_attribute_value(*again)) == text, "a written value is written again unchanged",
              text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto doc = json::parse(fuzz::as_text(data, size));
  if (!doc) return 0;

  auto by_text = read_on(*doc, json::Route::Text);
  auto by_buffered = read_on(*doc, json::Route::Buffered);
  auto by_value = read_on(*doc, json::Route::Value);

  if (by_text.has_value() != by_buffered.has_value())
    fuzz::fail("text and buffered routes accept alike",
               by_text ? by_buffered.error().message() : by_text.error().message());
  if (by_text) {
    fuzz::check(*by_buffered == *by_text, "text and buffered routes read the same value");
    if (!by_value) fuzz::fail("the value route accepts what the text route does", by_value.error().message());
    fuzz::check(*by_value == *by_text, "value and text routes read the same value");
    check_round_trip(*by_text);
  }
  if (by_value) check_round_trip(*by_value);
  return 0;
}
