// The JSON reader over any bytes: it either refuses with a position inside the
// text, or gives a value that both writers write as text reading back equal,
// and whose indented text is written again unchanged.
#include <algorithm>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/json/reader.hpp"
#include "qartore/json/write.hpp"

namespace json = qartore::json;

namespace {

// Line L exists and column C lies at most one past its last byte (0 is
// "before the first character").
bool position_in_text(std::string_view text, json::Position p) {
  if (p.line < 1) return false;
  std::size_t line_start = 0;
  for (std::uint32_t line = 1; line < p.line; ++line) {
    const std::size_t newline = text.find('\n', line_start);
    if (newline == std::string_view::npos) return false;
    line_start = newline + 1;
  }
  const std::size_t line_end = std::min(text.find('\n', line_start), text.size());
  return p.column <= line_end - line_start + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  auto doc = json::parse(text);
  if (!doc) {
    const json::Error& error = doc.error();
    fuzz::check(!error.text.empty(), "a refusal has a text");
    fuzz::check(error.position.has_value(), "a refusal has a position", error.text);
    fuzz::check(position_in_text(text, *error.position), "a refusal's position lies in the text", error.message());
    return 0;
  }

  const std::string pretty = json::write_pretty(*doc);
  auto again = json::parse(pretty);
  fuzz::check(again.has_value(), "indented text reads back", again ? pretty : again.error().message() + "\n" + pretty);
  fuzz::check(*again == *doc, "indented text reads back equal", pretty);
  fuzz::check(json::write_pretty(*again) == pretty, "indented text is written again unchanged", pretty);

  const std::string compact = json::write_compact(*doc);
  auto from_compact = json::parse(compact);
  fuzz::check(from_compact && *from_compact == *doc, "compact text reads back equal", compact);
  return 0;
}
