// Per-node costs of the registry and the render resources on hot paths: a
// type lookup among a game-sized table, the resources' version stamp that
// every layout and render cache checks, and a directional sprite resolved
// from the frame-count cache after its first use.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "qartore/assets/store.hpp"
#include "qartore/resources/resources.hpp"
#include "qartore/scene/registry.hpp"

namespace {

using namespace qartore;

// A store whose files all exist, with a fixed version: every probe succeeds.
class EverythingStore final : public assets::AssetStore {
 public:
  std::optional<core::ContentVersion> version() const override { return version_; }
  std::expected<assets::AssetBytes, assets::AssetError> read(const assets::AssetPath&) const override {
    return assets::AssetBytes::owned({});
  }
  bool exists(const assets::AssetPath&) const override { return true; }
  std::expected<assets::AssetList, assets::AssetError> list_all() const override { return assets::AssetList{}; }
  std::expected<assets::AssetList, assets::AssetError> list_prefix(const assets::AssetPath&) const override {
    return assets::AssetList{};
  }

 private:
  core::ContentVersion version_ = core::ContentVersion::fresh();
};

void BM_RegistryLookup(benchmark::State& state) {
  auto registry = scene::TypeRegistry::with_core_types_and_page_attributes({});
  // About as many types as the game registers.
  for (int i = 0; i < 150; ++i)
    (void)registry->register_type(
        scene::NodeTypeRegistration(attributes::NodeTypeId("game.type_" + std::to_string(i)), "type"));
  const attributes::NodeTypeId wanted("game.type_77");
  for (auto _ : state) benchmark::DoNotOptimize(registry->node_type(wanted));
}
BENCHMARK(BM_RegistryLookup);

void BM_ResourceVersion(benchmark::State& state) {
  resources::RenderResources r(std::make_unique<assets::EmptyAssetStore>(), render::OutputColorMode::Truecolor);
  for (auto _ : state) benchmark::DoNotOptimize(r.version().hash());
}
BENCHMARK(BM_ResourceVersion);

void BM_DirectionalSpriteCached(benchmark::State& state) {
  resources::RenderResources r(std::make_unique<assets::EmptyAssetStore>(), render::OutputColorMode::Truecolor);
  EverythingStore store;
  render::DirectionalSpriteRequest request{"sprites/snake/head", core::Direction2::Left, std::nullopt, 0, 4};
  for (auto _ : state) {
    ++request.beat;
    benchmark::DoNotOptimize(r.directional_sprite(store, request));
  }
}
BENCHMARK(BM_DirectionalSpriteCached);

}  // namespace
