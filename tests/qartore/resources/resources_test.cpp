// Render resources: the version stamp and what moves it, the font and
// transition tables, typed configuration values, cached directional sprites,
// text without resources, and the exclusive-borrow rule.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "qartore/resources/resources.hpp"
#include "tests/qartore/render/memory_store.hpp"

namespace {

using namespace qartore::resources;
using cache_test::MemoryStore;
using qartore::assets::AssetPath;
using qartore::core::Direction2;
using qartore::render::OutputColorMode;
using qartore::render::SpriteCache;
using qartore::render::TransitionStyle;
using qartore::text::Font;
using qartore::text::FontCache;
using qartore::glyph::GlyphTransform;
using qartore::text::TextStyle;

// Checks the render resources as one stateful object over an in-memory asset store. Each test
// builds its own set through make(), which hands the store to the resources and keeps a plain
// pointer to it, so the test can add files and read the store's call counters afterwards. Several
// tests take a version stamp, act, and compare the new stamp with one they raised by hand, which
// also catches a counter that should have stood still. The death test lends a cache to a callback
// that reaches back into the same resources and expects the process to stop.
struct Fixture {
  MemoryStore* store = nullptr;  // owned by the resources
  std::unique_ptr<RenderResources> resources;
};

Fixture make(OutputColorMode mode = OutputColorMode::Truecolor) {
  auto store = std::make_unique<MemoryStore>();
  Fixture f;
  // The pointer is taken before the move, because the unique_ptr is null afterwards. It stays good
  // only as long as the resources live.
  f.store = store.get();
  f.resources = std::make_unique<RenderResources>(std::move(store), mode);
  return f;
}

// Catalog and Depths each hold one int and define no comparison, so only their types tell them
// apart as configuration values.
struct Catalog {
  int entries = 0;
};
struct Depths {
  int base = 0;
};

TEST(RenderResources, FreshResourcesNeverShareAStamp) {
  auto a = make();
  auto b = make();
  const ResourceVersion va = a.resources->version();
  const ResourceVersion vb = b.resources->version();
  for (const auto& v : {va, vb}) {
    EXPECT_NE(v.resources.identity, v.sprites.identity);
    EXPECT_NE(v.resources.identity, v.figlet_fonts.identity);
    EXPECT_NE(v.sprites.identity, v.figlet_fonts.identity);
    // Revisions are unsigned, so the sum is zero when all three are zero: neither building the
    // resources nor reading the stamp counts as a change.
    EXPECT_EQ(v.resources.revision + v.sprites.revision + v.figlet_fonts.revision, 0u);
  }
  // Drawn in the order sprites, figlet fonts, resources.
  EXPECT_LT(va.sprites.identity, va.figlet_fonts.identity);
  EXPECT_LT(va.figlet_fonts.identity, va.resources.identity);
  EXPECT_NE(va.resources.identity, vb.resources.identity);
  EXPECT_NE(va, vb);
  // Both sets were built alike and are still unequal, so equal settings are not enough for
  // equality.
  EXPECT_FALSE(*a.resources == *b.resources);
  EXPECT_TRUE(*a.resources == *a.resources);
}

TEST(RenderResources, ColorModeChangesOnlyTheSpriteRevision) {
  auto f = make(OutputColorMode::Indexed256);
  RenderResources& r = *f.resources;
  const ResourceVersion before = r.version();
  // Choosing the mode already in force is no change, so the whole stamp has to stay as it was.
  r.set_color_mode(OutputColorMode::Indexed256);
  EXPECT_EQ(r.version(), before);

  r.set_color_mode(OutputColorMode::Ansi16);
  EXPECT_EQ(r.color_mode(), OutputColorMode::Ansi16);
  ResourceVersion want = before;
  // Raising one counter of the old stamp and comparing all of it also proves that the other two
  // revisions and every identity stood still.
  want.sprites.bump();
  EXPECT_EQ(r.version(), want);

  // The game hands the chosen mode to the sprite cache itself at start.
  const auto mode = r.with_sprites([](SpriteCache& cache) {
    cache.set_mode(OutputColorMode::Truecolor);
    return cache.mode();
  });
  EXPECT_EQ(mode, OutputColorMode::Truecolor);
  // One step came from set_color_mode(Ansi16) and one from set_mode through the loan, while the
  // repeated Indexed256 added none: 0 + 1 + 1 = 2.
  EXPECT_EQ(r.version().sprites.revision, 2u);
}

TEST(RenderResources, InvalidateRaisesEachCacheOnceAndKeepsTheTables) {
  auto f = make(OutputColorMode::Ansi16);
  RenderResources& r = *f.resources;
  r.insert_font("future", Font::asset(AssetPath::unchecked("fonts/future.tlf")));
  f.store->add_frames("s/up", 2);
  const qartore::render::DirectionalSpriteRequest up{"s", Direction2::Up, std::nullopt, 0, 1};
  r.directional_sprite(*f.store, up);
  // Taken after the first resolution, so the counter already holds the probes that filled the
  // frame counts.
  const int probes = f.store->exists_calls;
  const ResourceVersion before = r.version();

  r.invalidate();
  ResourceVersion want = before;
  want.sprites.bump();
  // The resources' own revision is left alone, in step with the font and transition tables, which
  // keep their entries.
  want.figlet_fonts.bump();
  EXPECT_EQ(r.version(), want);
  EXPECT_EQ(f.store->invalidations, 1);
  EXPECT_EQ(r.color_mode(), OutputColorMode::Ansi16);
  EXPECT_EQ(r.font("future"), Font::asset(AssetPath::unchecked("fonts/future.tlf")));
  EXPECT_TRUE(r.transition("fade"));
  // The frame counts start over, although the store kept its version.
  r.directional_sprite(*f.store, up);
  // Had the remembered frame counts been used again, the counter would still equal probes.
  EXPECT_GT(f.store->exists_calls, probes);
}

TEST(RenderResources, EveryRegistrationRaisesTheOwnRevision) {
  auto f = make();
  RenderResources& r = *f.resources;
  const ResourceVersion before = r.version();
  r.insert_font("plain", Font::plain());
  r.insert_transition("fade", TransitionStyle::Builtin::Fade);
  r.insert_config(Catalog{3});
  // The same value a second time counts as well: one font, one transition and two configurations
  // make the 4 expected below. Registering "plain" and "fade", which already have answers in fresh
  // resources, is counted too.
  r.insert_config(Catalog{3});
  const ResourceVersion after = r.version();
  EXPECT_EQ(after.resources.identity, before.resources.identity);
  EXPECT_EQ(after.resources.revision, before.resources.revision + 4);
  EXPECT_EQ(after.sprites, before.sprites);
  EXPECT_EQ(after.figlet_fonts, before.figlet_fonts);
}

TEST(RenderResources, FontAndTransitionTables) {
  auto f = make();
  RenderResources& r = *f.resources;
  EXPECT_EQ(r.font("plain"), Font::plain());
  // An unknown font name falls back to the plain font, while an unknown transition name below
  // gives nothing. Callers must check only the latter.
  EXPECT_EQ(r.font("never registered"), Font::plain());
  const Font block = Font::asset(AssetPath::unchecked("fonts/rozuzozar.tlf"));
  r.insert_font("block", block);
  EXPECT_EQ(r.font("block"), block);

  EXPECT_EQ(r.transition("fade"), TransitionStyle(TransitionStyle::Builtin::Fade));
  EXPECT_EQ(r.transition("slide_right"), TransitionStyle(TransitionStyle::Builtin::SlideRight));
  // Names match by exact case, so "Fade" does not find "fade".
  EXPECT_FALSE(r.transition("Fade"));
  const TransitionStyle wipe(TransitionStyle::Custom{"qarto.SnakeWipeUp", nullptr, 80});
  r.insert_transition("qarto.SnakeWipeUp", wipe);
  EXPECT_EQ(r.transition("qarto.SnakeWipeUp"), wipe);
}

TEST(RenderResources, ConfigurationValuesAreKeyedByTheirType) {
  auto f = make();
  RenderResources& r = *f.resources;
  EXPECT_EQ(r.config<Catalog>(), nullptr);
  r.insert_config(Catalog{3});
  r.insert_config(Depths{1000});
  // A second value of the same type replaces the first, so 5 is read back and not 3.
  r.insert_config(Catalog{5});
  ASSERT_NE(r.config<Catalog>(), nullptr);
  EXPECT_EQ(r.config<Catalog>()->entries, 5);
  EXPECT_EQ(r.config<Depths>()->base, 1000);
  // No int was ever inserted, and the int inside a Catalog does not count as one.
  EXPECT_EQ(r.config<int>(), nullptr);
}

TEST(RenderResources, DirectionalSpritesResolveAgainstTheGivenStore) {
  auto f = make();
  MemoryStore other;
  // Only left-facing frames exist, so a request for the right has to borrow them and mirror them
  // with FlipX. Step 3 over two frames wraps to frame 1 (3 mod 2).
  other.add_frames("s/left", 2);
  const qartore::render::DirectionalSpriteRequest right{"s", Direction2::Right, std::nullopt, 3, 1};
  const auto got = f.resources->directional_sprite(other, right);
  ASSERT_TRUE(got);
  EXPECT_EQ(got->path.str(), "s/left/1.ans");
  EXPECT_EQ(got->transform, GlyphTransform::FlipX);
  // The resources' own store is not asked at all: the store passed in decides which frames exist.
  EXPECT_EQ(f.store->exists_calls, 0);
}

TEST(RenderResources, TextWithAndWithoutResources) {
  const TextStyle style{std::nullopt, std::nullopt, std::nullopt, {9, 9, 9}};
  const Font future = Font::asset(AssetPath::unchecked("fonts/future.tlf"));
  EXPECT_EQ(render_text(nullptr, Font::plain(), "abc", style)->width(), 3);
  // A font from an asset has to be loaded through the resources, so without them there is no
  // picture. The plain font needs no file and gives one cell for each of these letters.
  EXPECT_FALSE(render_text(nullptr, future, "abc", style));

  auto f = make();
  EXPECT_EQ(render_text(f.resources.get(), Font::plain(), "abcd", style)->width(), 4);
  EXPECT_FALSE(render_text(f.resources.get(), future, "abc", style));
  EXPECT_FALSE(f.resources->figlet_font(AssetPath::unchecked("fonts/future.tlf")));
  EXPECT_EQ(f.store->reads, 1);  // the failed font is remembered
  // The single entry is the failed font, and drawing with the plain font added none.
  EXPECT_EQ(f.resources->with_fonts([](FontCache& fonts) { return fonts.size(); }), 1u);
}

// The six numbers are the identity and revision of three versions, 8 bytes each, which makes the
// 48 bytes hashed.
TEST(ResourceVersion, HashDependsOnlyOnTheSixNumbers) {
  auto f = make();
  RenderResources& r = *f.resources;
  r.set_color_mode(OutputColorMode::Ansi16);
  ResourceVersion rebuilt{r.version().resources, r.version().sprites, r.version().figlet_fonts};
  EXPECT_EQ(rebuilt.hash(), r.version().hash());
  EXPECT_EQ(std::hash<ResourceVersion>{}(rebuilt), static_cast<std::size_t>(r.version().hash()));
  ResourceVersion moved = rebuilt;
  moved.figlet_fonts.bump();
  EXPECT_NE(moved.hash(), rebuilt.hash());
  // FNV steps from a zero start: 48 zero bytes leave it at zero.
  EXPECT_EQ(ResourceVersion{}.hash(), 0u);
}

// A store whose existence checks run a callback: a frame counter that reaches
// back into the resources it counts for.
class CallbackStore final : public qartore::assets::AssetStore {
 public:
  // Empty until a test sets it, and exists() checks for that, since calling an empty std::function
  // throws.
  std::function<void()> on_exists;

  std::optional<qartore::core::ContentVersion> version() const override { return version_; }
  std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> read(const AssetPath& path) const override {
    return std::unexpected(qartore::assets::AssetError{qartore::assets::AssetError::Missing{path}});
  }
  bool exists(const AssetPath&) const override {
    if (on_exists) on_exists();
    // No file ever exists here, so a resolution has to run its checks and finish without finding a
    // frame.
    return false;
  }
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_all() const override {
    return qartore::assets::AssetList{};
  }
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_prefix(const AssetPath&) const override {
    return qartore::assets::AssetList{};
  }

 private:
  qartore::core::ContentVersion version_ = qartore::core::ContentVersion::fresh();
};

using RenderResourcesDeathTest = ::testing::Test;

TEST_F(RenderResourcesDeathTest, ReentrantUseOfALentCacheStops) {
  // The threadsafe style runs each death statement in a re-executed child process. The parent
  // never enters the loan, so its caches are free for the next check.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto f = make();
  RenderResources& r = *f.resources;
  EXPECT_DEATH(r.with_sprites([&](SpriteCache&) { return r.color_mode(); }), "sprite cache already mutably borrowed");
  EXPECT_DEATH(r.with_fonts([&](FontCache&) { return r.version(); }), "font cache already mutably borrowed");
  // The wording tells the two clashes apart: a read during a loan reports "already mutably
  // borrowed", while a call that wants the cache for itself reports "already borrowed".
  EXPECT_DEATH(r.with_fonts([&](FontCache&) { return r.figlet_font(AssetPath::unchecked("f.tlf")); }),
               "font cache already borrowed");
  // The frame counts stay lent for the whole resolution, counting included.
  CallbackStore reentrant;
  const qartore::render::DirectionalSpriteRequest request{"s", Direction2::Up, std::nullopt, 0, 1};
  reentrant.on_exists = [&] { r.directional_sprite(reentrant, request); };
  EXPECT_DEATH(r.directional_sprite(reentrant, request), "frame count cache already borrowed");
  // Invalidating has to clear the frame counts, so it needs the very cache that the running
  // resolution still holds.
  reentrant.on_exists = [&] { r.invalidate(); };
  EXPECT_DEATH(r.directional_sprite(reentrant, request), "frame count cache already borrowed");
  // The other caches are free meanwhile.
  reentrant.on_exists = [&] { r.set_color_mode(OutputColorMode::Ansi16); };
  // Changing the colour mode touches only the sprite cache, so it may run inside the callback. The
  // resolution still gives a result although no frame was found.
  EXPECT_TRUE(r.directional_sprite(reentrant, request));
  EXPECT_EQ(r.color_mode(), OutputColorMode::Ansi16);
  r.set_color_mode(OutputColorMode::Truecolor);
  // After a loan ends the cache can be lent again.
  r.with_sprites([](SpriteCache&) {});
  r.with_sprites([](SpriteCache&) {});
  EXPECT_EQ(r.color_mode(), OutputColorMode::Truecolor);
}

}  // namespace
