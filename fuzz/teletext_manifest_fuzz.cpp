// The teletext manifest reader over any text: it refuses with a JSON error, or
// gives a manifest that writes and reads back equal; a service loaded through
// it from a small store either loads or fails with one of the loader's texts.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qartore/assets/store.hpp"
#include "qartore/teletext/manifest.hpp"

namespace teletext = qartore::teletext;
namespace assets = qartore::assets;

namespace {

// One manifest and one small service, nothing else.
class TinyStore final : public assets::AssetStore {
 public:
  explicit TinyStore(std::string manifest) : manifest_(std::move(manifest)) {}
  std::expected<assets::AssetBytes, assets::AssetError> read(const assets::AssetPath& path) const override {
    const std::string* text = path.str() == "teletext/fuzz.json" ? &manifest_
                              : path.str() == "teletext/fuzz.tti" ? &service_
                                                                  : nullptr;
    if (!text) return std::unexpected(assets::AssetError{assets::AssetError::Missing{path}});
    return assets::AssetBytes::owned({text->begin(), text->end()});
  }
  std::expected<assets::AssetList, assets::AssetError> list_all() const override { return assets::AssetList{}; }
  std::expected<assets::AssetList, assets::AssetError> list_prefix(const assets::AssetPath&) const override {
    return assets::AssetList{};
  }

 private:
  std::string manifest_;
  std::string service_ = "PN,10000\nOL,0,        _PN _TIME___\nOL,1,\x1B" "Ahello\n";
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  const auto manifest = teletext::parse_manifest(text, 2000, 100);
  if (manifest) {
    const auto written = teletext::write_manifest(*manifest);
    const auto back = teletext::parse_manifest(written, 7, 7);
    fuzz::check(back.has_value(), "a written manifest reads back", written);
    fuzz::check(*back == *manifest, "a written manifest reads back equal", written);
  } else {
    fuzz::check(!manifest.error().message().empty(), "a refusal has a text");
  }

  const TinyStore store{std::string(text)};
  const auto loaded = teletext::load_service(store, "teletext/fuzz.json", 2000, 100);
  fuzz::check(loaded.has_value() || !loaded.error().message().empty(), "a failed load has a text");
  fuzz::check(loaded.has_value() == false || manifest.has_value(), "only a manifest that reads loads a service");
  return 0;
}
