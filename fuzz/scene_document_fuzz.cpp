// Scene documents read from any bytes. A document that reads is written as
// text that reads back as the same document and is written again unchanged.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/scene/serialization.hpp"

using qartore::scene::SerializedScene;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto scene = SerializedScene::from_json_text(fuzz::as_text(data, size));
  if (!scene) {
    fuzz::check(scene.error().position.has_value(), "a refused document names a position", scene.error().message());
    return 0;
  }
  const auto written = scene->to_json_text();
  fuzz::check(written.has_value(), "a document that reads is written", written ? "" : written.error().message());
  const std::string& text = *written;
  auto again = SerializedScene::from_json_text(text);
  fuzz::check(again.has_value(), "a written document reads back", again ? text : again.error().message() + "\n" + text);
  fuzz::check(*again == *scene, "a written document reads back equal", text);
  fuzz::check(again->to_json_text().value() == text, "a written document is written again unchanged", text);
  return 0;
}
