// WAV files previewed by the asset browser's own header walk. Any bytes give
// either the audio facts or one of the walk's messages; a file that is
// previewed as audio starts as RIFF/WAVE and holds the data it claims; the
// summary and the detail lines are made for every outcome.
#include <algorithm>
#include <array>
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qarto/editor/assets/asset_browser.hpp"

using qarto::editor::AssetPreview;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const AssetPreview preview = qarto::editor::asset_preview_from_bytes("sfx/fuzz.wav", {data, size});
  if (const auto* audio = preview.get_if<AssetPreview::Audio>()) {
    fuzz::check(size >= 20 && std::string_view(reinterpret_cast<const char*>(data), 4) == "RIFF",
                "audio facts come from a RIFF file");
    fuzz::check(audio->sample_rate && audio->byte_rate && audio->channels && audio->bits_per_sample,
                "a WAV preview has every fact");
    fuzz::check(audio->data_bytes <= size, "the data claimed lies inside the file");
  } else {
    const auto* error = preview.get_if<AssetPreview::Error>();
    fuzz::check(error != nullptr, "a WAV file previews as audio or as an error");
    constexpr std::array<std::string_view, 4> messages = {"not a RIFF/WAVE file", "missing WAV fmt chunk",
                                                          "missing WAV data chunk", "truncated WAV chunk"};
    fuzz::check(std::find(messages.begin(), messages.end(), error->message) != messages.end(),
                "a WAV error is one of the walk's messages", error->message);
  }
  fuzz::check(!qarto::editor::asset_preview_summary(preview).empty(), "every preview has a summary");
  fuzz::check(qarto::editor::asset_detail_lines(preview).size() == 1, "an audio or error preview has one detail line");
  return 0;
}
