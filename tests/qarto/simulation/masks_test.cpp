#include "qarto/simulation/masks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>

#include "qarto/simulation/attribute_lists.hpp"
#include "qarto/simulation/rng.hpp"
#include "qarto/simulation/schema.hpp"
#include "qartore/assets/file_store.hpp"
#include "qartore/sprite_node/sprite_node.hpp"
#include "tests/qarto/simulation/contact_fixture.hpp"
#include "tests/qarto/simulation/visuals_fixture.hpp"

namespace {

using namespace visuals_test;
using namespace qarto::simulation;
using qartore::attributes::AttributeSpec;
using qartore::core::Rect2i;
using qartore::core::Vec2i;

// A temporary asset folder, removed with the fixture.
struct TempAssets {
  std::filesystem::path folder;
  TempAssets() {
    static int made = 0;
    folder = std::filesystem::temp_directory_path() /
             ("qarto-masks-" + std::to_string(::getpid()) + "-" + std::to_string(made++));
    std::filesystem::create_directories(folder);
  }
  ~TempAssets() { std::filesystem::remove_all(folder); }
  void write(const std::string& path, const std::string& text) {
    const std::filesystem::path file = folder / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
  void remove(const std::string& path) { std::filesystem::remove(folder / path); }
};

// The same folder through another store, with or without its version; the
// stores below change only how they hand out the bytes.
class ForwardingStore : public qartore::assets::AssetStore {
 public:
  ForwardingStore(const qartore::assets::AssetStore& inner, bool versioned) : inner_(inner), versioned_(versioned) {}
  std::optional<qartore::core::ContentVersion> version() const override {
    return versioned_ ? inner_.version() : std::nullopt;
  }
  std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> read(
      const qartore::assets::AssetPath& path) const override {
    return inner_.read(path);
  }
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_all() const override {
    return inner_.list_all();
  }
  std::expected<qartore::assets::AssetList, qartore::assets::AssetError> list_prefix(
      const qartore::assets::AssetPath& prefix) const override {
    return inner_.list_prefix(prefix);
  }

 private:
  const qartore::assets::AssetStore& inner_;
  bool versioned_;
};

// The same folder without a version.
class UnversionedStore final : public ForwardingStore {
 public:
  explicit UnversionedStore(const qartore::assets::AssetStore& inner) : ForwardingStore(inner, false) {}
};

// The same folder, its bytes lent as the program's own tables lend theirs:
// for as long as the program runs, so every read is kept.
class LendingStore final : public ForwardingStore {
 public:
  explicit LendingStore(const qartore::assets::AssetStore& inner) : ForwardingStore(inner, true) {}
  std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> read(
      const qartore::assets::AssetPath& path) const override {
    static std::deque<std::vector<std::uint8_t>> lent;
    auto bytes = ForwardingStore::read(path);
    if (!bytes) return bytes;
    const auto data = bytes->bytes();
    lent.emplace_back(data.begin(), data.end());
    return qartore::assets::AssetBytes::borrowed(lent.back());
  }
};

// Lends one buffer per path and writes a file's new bytes into it in
// place, so a changed layer comes back at the same address.
class InPlaceLendingStore final : public ForwardingStore {
 public:
  explicit InPlaceLendingStore(const qartore::assets::AssetStore& inner) : ForwardingStore(inner, true) {}
  std::expected<qartore::assets::AssetBytes, qartore::assets::AssetError> read(
      const qartore::assets::AssetPath& path) const override {
    auto bytes = ForwardingStore::read(path);
    if (!bytes) return bytes;
    const auto data = bytes->bytes();
    std::vector<std::uint8_t>& buffer = lent_[std::string(path.view())];
    buffer.assign(data.begin(), data.end());
    return qartore::assets::AssetBytes::borrowed(buffer);
  }

 private:
  mutable std::map<std::string, std::vector<std::uint8_t>> lent_;
};

// Contact attributes with a free-text shape (so that any word can be
// stored), and the sprite node's attributes.
std::vector<AttributeSpec> contact_sprite_specs() {
  std::vector<AttributeSpec> specs = contact_attributes();
  std::erase_if(specs, [](const AttributeSpec& s) { return s.id == attr_contact_shape(); });
  specs.push_back({attr_contact_shape(), "", qartore::attributes::KindIndex::String, text("none"), {}, 0});
  for (AttributeSpec& s : qartore::sprite_node::sprite_node_attributes()) specs.push_back(std::move(s));
  return specs;
}

struct Masks : Visuals {
  TempAssets files;
  qartore::assets::FileAssetStore store{files.folder};
  NodeId root = add_at(scene.root(), world_type(), {}, box(80, 40));
  Masks() { EXPECT_TRUE(qartore::sprite_node::register_sprite_types(registry)); }

  // A contact that is its own owner and mask source, at `position`.
  NodeId contact(Vec3i position, const std::string& path, const std::string& zone = "collision") {
    const NodeId id = scene.add_typed_node(root, body_type(), position, box(4, 4), contact_sprite_specs()).value();
    set(id, attr_contact_shape(), text("sprite-mask"));
    set(id, qartore::sprite_node::attr_sprite_path(), text(path));
    set(id, attr_contact_zone(), text(zone));
    return id;
  }
  std::shared_ptr<const CompiledContact> compiled(NodeId id) { return node(id).runtime_cache<CompiledContact>(); }
  std::vector<MaskRectangle> rectangles(NodeId id) {
    const auto c = compiled(id);
    return c ? *c->rectangles : std::vector<MaskRectangle>{};
  }
  qartore::scene::SceneResult<void> sync(bool force = false) { return sync_masks(scene, root, store, force); }
  std::string problem(bool force = false) {
    const auto result = sync(force);
    return result ? "" : result.error().message();
  }
};

MaskRectangle rect(int x, int y, int w, int h, int headroom = 0) { return {Rect2i{{x, y}, {w, h}}, headroom}; }

TEST(Masks, CompilesMarkedCellsIntoRectanglesInTheOwnersCells) {
  Masks m;
  m.files.write("rock.hits.ans", "11\n11\n 3\n");
  const NodeId rock = m.contact({2, 3, 0}, "rock.ans");
  ASSERT_EQ(m.problem(), "");
  EXPECT_EQ(m.rectangles(rock), (std::vector<MaskRectangle>{rect(0, 0, 2, 2, 1), rect(1, 2, 1, 1, 3)}));
  const auto compiled = m.compiled(rock);
  EXPECT_EQ(compiled->source, rock);
  EXPECT_EQ(compiled->stamp.sprite_path, "rock.ans");
  EXPECT_EQ(compiled->stamp.asset_version, m.store.version());
}

TEST(Masks, AnUnchangedSceneIsSkippedAtTheRootUnlessForced) {
  Masks m;
  m.files.write("rock.hits.ans", "1\n");
  const NodeId rock = m.contact({}, "rock.ans");
  ASSERT_EQ(m.problem(), "");
  const auto first = m.compiled(rock);
  EXPECT_TRUE(m.node(m.root).runtime_cache<MaskSyncRevision>());
  // The file is gone, but nothing changed that the pass would notice.
  m.files.remove("rock.hits.ans");
  EXPECT_EQ(m.problem(), "");
  EXPECT_EQ(m.compiled(rock), first);
  // Forcing reads every mask again.
  EXPECT_EQ(m.problem(true), "contact NodeId(" + std::to_string(rock.value) + "): missing hits mask for rock.ans (Right)");
}

TEST(Masks, LentLayersGiveWhatTheirFilesGiveAtEveryRead) {
  Masks m;
  m.files.write("rock.hits.ans", "11\n11\n 3\n");
  m.files.write("rock.ans", "abc\nabc\nabc\n");
  const NodeId rock = m.contact({2, 3, 0}, "rock.ans");
  ASSERT_EQ(m.problem(), "");
  const std::vector<MaskRectangle> from_files = m.rectangles(rock);
  ASSERT_FALSE(from_files.empty());
  // Lent bytes are parsed once and kept: a second read gives the same masks.
  const LendingStore lent(m.store);
  for (int pass = 0; pass < 2; ++pass) {
    ASSERT_TRUE(sync_masks(m.scene, m.root, lent, true)) << "pass " << pass;
    EXPECT_EQ(m.rectangles(rock), from_files) << "pass " << pass;
  }
  // Other bytes at the same path are read as themselves.
  m.files.write("rock.hits.ans", "1\n");
  ASSERT_TRUE(sync_masks(m.scene, m.root, lent, true));
  EXPECT_EQ(m.rectangles(rock), (std::vector<MaskRectangle>{rect(0, 0, 1, 1, 1)}));
}

// A kept layer is the parse of its text, not of where the text lies.
TEST(Masks, LentBytesChangedInPlaceAreReadAgain) {
  Masks m;
  m.files.write("rock.hits.ans", "1\n");
  const NodeId rock = m.contact({}, "rock.ans");
  ASSERT_EQ(m.problem(), "");
  const InPlaceLendingStore lent(m.store);
  ASSERT_TRUE(sync_masks(m.scene, m.root, lent, true));
  EXPECT_EQ(m.rectangles(rock), (std::vector<MaskRectangle>{rect(0, 0, 1, 1, 1)}));
  m.files.write("rock.hits.ans", "2\n");
  ASSERT_TRUE(sync_masks(m.scene, m.root, lent, true));
  EXPECT_EQ(m.rectangles(rock), (std::vector<MaskRectangle>{rect(0, 0, 1, 1, 2)}));
}

TEST(Masks, ASelfContainedContactIsSkippedWhileItIsUnchanged) {
  Masks m;
  m.files.write("rock.hits.ans", "1\n");
  m.files.write("bush.hits.ans", "2\n");
  const NodeId rock = m.contact({}, "rock.ans");
  const NodeId bush = m.contact({}, "bush.ans");
  ASSERT_EQ(m.problem(), "");
  EXPECT_TRUE(m.node(rock).runtime_cache<SelfMaskRevision>());
  const auto rock_mask = m.compiled(rock);
  // The bush changes (the whole pass runs); the rock is passed over unread.
  m.files.write("bush.hits.ans", "22\n");  // unseen: the store keeps its version
  m.files.write("shrub.hits.ans", "22\n");
  m.set(bush, qartore::sprite_node::attr_sprite_path(), text("shrub.ans"));
  ASSERT_EQ(m.problem(), "");
  EXPECT_EQ(m.compiled(rock), rock_mask);
  EXPECT_EQ(m.rectangles(bush), (std::vector<MaskRectangle>{rect(0, 0, 2, 1, 2)}));
}

TEST(Masks, AStoreWithoutAVersionCompilesEveryPassAndStampsNothing) {
  Masks m;
  UnversionedStore store(m.store);
  m.files.write("rock.hits.ans", "1\n");
  const NodeId rock = m.contact({}, "rock.ans");
  ASSERT_TRUE(sync_contact_masks(m.scene, m.root, store));
  const auto first = m.compiled(rock);
  ASSERT_TRUE(sync_contact_masks(m.scene, m.root, store));
  EXPECT_NE(m.compiled(rock), first);
  EXPECT_EQ(m.compiled(rock)->stamp.asset_version, std::nullopt);
  EXPECT_FALSE(m.node(m.root).runtime_cache<MaskSyncRevision>());
  EXPECT_FALSE(m.node(rock).runtime_cache<SelfMaskRevision>());
}

TEST(Masks, ZonesTakeDigitsOrOneLetter) {
  Masks m;
  m.files.write("gate.hits.ans", "4Bb\n B7\n");
  const NodeId solid = m.contact({}, "gate.ans");
  const NodeId zone_b = m.contact({}, "gate.ans", "B");
  ASSERT_EQ(m.problem(), "");
  EXPECT_EQ(m.rectangles(solid), (std::vector<MaskRectangle>{rect(0, 0, 1, 1, 4), rect(2, 1, 1, 1, 7)}));
  EXPECT_EQ(m.rectangles(zone_b), (std::vector<MaskRectangle>{rect(1, 0, 1, 2, 0)}));
  for (const char* zone : {"", "ab", "7"}) {
    Masks bad;
    bad.files.write("gate.hits.ans", "1\n");
    const NodeId id = bad.contact({}, "gate.ans", zone);
    EXPECT_EQ(bad.problem(), "contact NodeId(" + std::to_string(id.value) + "): invalid mask zone \"" + zone + "\"");
  }
}

TEST(Masks, HitsCellsMustBeADigitToEightOrALetter) {
  for (const auto& [cell, glyph] : {std::pair{"9", "9"}, std::pair{"#", "#"}, std::pair{"█", "█"}}) {
    Masks m;
    m.files.write("rock.hits.ans", std::string("1 \n ") + cell + "\n");
    const NodeId id = m.contact({}, "rock.ans");
    EXPECT_EQ(m.problem(), "contact NodeId(" + std::to_string(id.value) + "): invalid hits glyph \"" + glyph +
                               "\" at 1,1; expected 0..8 or a letter");
  }
}

TEST(Masks, ShapesAreCheckedForTheirNodeTypes) {
  struct Case {
    const char* shape;
    bool chicken;
    std::string problem;
  };
  const Case cases[] = {
      {"none", false, ""},
      {"bounds", false, ""},
      {"feet", true, ""},
      {"feet", false, "feet geometry requires a chicken"},
      {"snake", false, "snake geometry requires a snake"},
      {"Sprite-Mask", false, "unknown contact shape \"Sprite-Mask\""},
  };
  for (const Case& c : cases) {
    Masks m;
    const NodeId id = m.scene
                          .add_typed_node(m.root, c.chicken ? chicken_type() : body_type(), {}, box(1, 1),
                                          contact_sprite_specs())
                          .value();
    m.set(id, attr_contact_shape(), text(c.shape));
    const std::string expected = c.problem.empty() ? "" : "contact NodeId(" + std::to_string(id.value) + "): " + c.problem;
    EXPECT_EQ(m.problem(), expected) << c.shape;
  }
}

// Shapes without a mask are settled by their own node: one found sound is
// passed over until it changes, and then checked again.
TEST(Masks, AShapeWithoutAMaskIsCheckedAgainOnceItChanges) {
  Masks m;
  const NodeId body =
      m.scene.add_typed_node(m.root, body_type(), {}, box(1, 1), contact_sprite_specs()).value();
  m.set(body, attr_contact_shape(), text("bounds"));
  ASSERT_EQ(m.problem(), "");
  m.set(body, attr_contact_shape(), text("feet"));
  const std::string feet = "contact NodeId(" + std::to_string(body.value) + "): feet geometry requires a chicken";
  EXPECT_EQ(m.problem(), feet);
  // Another node's change runs the pass again; the faulty one is still told.
  const NodeId other = m.scene.add_typed_node(m.root, body_type(), {}, box(1, 1), contact_sprite_specs()).value();
  EXPECT_EQ(m.problem(), feet);
  m.set(body, attr_contact_shape(), text("none"));
  m.set(other, attr_contact_shape(), text("snake"));
  EXPECT_EQ(m.problem(), "contact NodeId(" + std::to_string(other.value) + "): snake geometry requires a snake");
  // The same ids in another scene are other nodes.
  Masks again;
  const NodeId twin =
      again.scene.add_typed_node(again.root, body_type(), {}, box(1, 1), contact_sprite_specs()).value();
  ASSERT_EQ(twin, body);
  again.set(twin, attr_contact_shape(), text("feet"));
  EXPECT_EQ(again.problem(), feet);
}

// Nodes whose shape needs no mask are settled by reading the shape alone,
// ahead of every stamp. Over seeded steps that move a hen and a rock and
// change their shapes among ones with and without masks (and ones their
// types refuse), each pass finds the problems and masks a forced pass, which
// reads every node afresh, finds in a twin scene given the same changes.
TEST(Masks, ShapesWithoutMasksAnswerAsAFreshPassOverSeededSteps) {
  Masks kept;
  Masks fresh;
  for (Masks* m : {&kept, &fresh}) {
    m->files.write("rock.hits.ans", "11\n 1\n");
    m->contact({2, 3, 0}, "rock.ans");
    m->scene.add_typed_node(m->root, chicken_type(), {20, 5, 0}, box(2, 2), contact_sprite_specs()).value();
  }
  const NodeId rock = kept.scene.nodes_of_type(body_type()).at(0);
  const NodeId hen = kept.scene.nodes_of_type(chicken_type()).at(0);
  const char* const shapes[] = {"sprite-mask", "none", "bounds", "feet", "snake"};
  SimpleRng rng{20261218};
  for (int step = 0; step < 200; ++step) {
    const std::uint64_t draw = rng.next() >> 32;
    const NodeId moved = draw % 2 == 0 ? hen : rock;
    const Vec3i to{static_cast<std::int32_t>(draw % 40), static_cast<std::int32_t>(draw / 40 % 20), 0};
    const std::optional<const char*> shape =
        draw % 7 == 0 ? std::optional(shapes[draw / 7 % std::size(shapes)]) : std::nullopt;
    for (Masks* m : {&kept, &fresh}) {
      m->set(moved, qartore::scene::attr_local_position(), AttributeValue(to));
      if (shape) m->set(moved, attr_contact_shape(), text(*shape));
    }
    ASSERT_EQ(kept.problem(), fresh.problem(true)) << step;
    for (const NodeId id : {rock, hen}) {
      ASSERT_EQ(kept.compiled(id) != nullptr, fresh.compiled(id) != nullptr) << step;
      EXPECT_EQ(kept.rectangles(id), fresh.rectangles(id)) << step;
    }
  }
}

TEST(Masks, ALeftFacingSpriteMirrorsItsRightFiles) {
  Masks m;
  m.files.write("gate/right/0.ans", "abcd\nefgh\n");
  const NodeId gate = m.contact({}, "gate");
  m.set(gate, qartore::scene::attr_node_direction(), text("left"));
  m.set(gate, qartore::sprite_node::attr_sprite_anchor(), AttributeValue(Vec2i{1, 0}));
  m.files.write("gate/right/0.hits.ans", "1   \n    \n");
  ASSERT_EQ(m.problem(), "");
  // Mirrored, the mark moves to column 3; the anchor x becomes 4 - 1 = 3.
  EXPECT_EQ(m.rectangles(gate), (std::vector<MaskRectangle>{rect(0, 0, 1, 1, 1)}));
  EXPECT_EQ(m.compiled(gate)->stamp.anchor, (Vec2i{1, 0}));
  EXPECT_EQ(m.compiled(gate)->stamp.direction, qartore::core::Direction2::Left);
}

TEST(Masks, AFrameWithoutHitsFallsBackToFrameZero) {
  Masks m;
  m.files.write("gate/down/0.hits.ans", "5\n");
  const NodeId gate = m.contact({}, "gate");
  m.set(gate, qartore::scene::attr_node_direction(), text("down"));
  m.set(gate, qartore::sprite_node::attr_sprite_frame(), AttributeValue(3));
  ASSERT_EQ(m.problem(), "");
  EXPECT_EQ(m.rectangles(gate), (std::vector<MaskRectangle>{rect(0, 0, 1, 1, 5)}));
  EXPECT_EQ(m.compiled(gate)->stamp.frame, 3u);
  // Frame 0 (or below) tries no second frame number.
  m.files.write("gate/up/2.hits.ans", "5\n");
  m.files.remove("gate/down/0.hits.ans");
  m.set(gate, qartore::sprite_node::attr_sprite_frame(), AttributeValue(-4));
  EXPECT_EQ(m.problem(), "contact NodeId(" + std::to_string(gate.value) + "): missing hits mask for gate (Down)");
}

TEST(Masks, AnAreaTakesItsPointsInItsOwnersCells) {
  Masks m;
  m.files.write("tree.hits.ans", "1\n");
  const NodeId owner = m.scene.add_typed_node(m.root, body_type(), {10, 10, 0}, box(8, 8), contact_sprite_specs()).value();
  const NodeId art = m.add_at(owner, qartore::sprite_node::sprite_node_type(), {5, 0, 0}, box(1, 1));
  m.set(art, qartore::scene::attr_node_name(), text("art"));
  m.set(art, qartore::sprite_node::attr_sprite_path(), text("tree.ans"));
  const NodeId area = m.add_at(owner, area_type(), {}, box(8, 8));
  m.set(area, attr_contact_shape(), text("sprite-mask"));
  m.set(area, attr_contact_sprite(), AttributeValue::node_name("art"));
  ASSERT_EQ(m.problem(), "");
  EXPECT_EQ(m.rectangles(area), (std::vector<MaskRectangle>{rect(5, 0, 1, 1, 1)}));
  EXPECT_EQ(m.compiled(area)->source, art);
  // Only the owner's descendants are searched.
  m.set(owner, qartore::scene::attr_node_name(), text("boss"));
  m.set(area, attr_contact_sprite(), AttributeValue::node_name("boss"));
  EXPECT_EQ(m.problem(), "contact NodeId(" + std::to_string(area.value) + "): missing owned sprite \"boss\"");
}

// A contact whose mask is a named sprite of its owner is read again only when
// the contact, the sprite, where the sprite lies from the owner, or the names
// among the owner's nodes changed; whatever changed, the pass leaves the mask
// a forced pass compiles.
TEST(Masks, ALinkedContactIsReadAgainOnlyWhenWhatItReadsChanged) {
  Masks m;
  m.files.write("tree.hits.ans", "1\n");
  m.files.write("oak.hits.ans", "1a\n");
  const NodeId owner = m.scene.add_typed_node(m.root, body_type(), {10, 10, 0}, box(8, 8), contact_sprite_specs()).value();
  // The sprite lies in a holder inside the owner: what places it from the
  // owner is the holder's position and its own.
  const NodeId holder = m.add_at(owner, body_type(), {2, 0, 0}, box(1, 1));
  const NodeId art = m.add_at(holder, qartore::sprite_node::sprite_node_type(), {3, 0, 0}, box(1, 1));
  m.set(art, qartore::scene::attr_node_name(), text("art"));
  m.set(art, qartore::sprite_node::attr_sprite_path(), text("tree.ans"));
  const NodeId other = m.add_at(owner, qartore::sprite_node::sprite_node_type(), {1, 1, 0}, box(1, 1));
  m.set(other, qartore::sprite_node::attr_sprite_path(), text("oak.ans"));
  const NodeId area = m.add_at(owner, area_type(), {}, box(8, 8));
  m.set(area, attr_contact_shape(), text("sprite-mask"));
  m.set(area, attr_contact_sprite(), AttributeValue::node_name("art"));
  const NodeId rock = m.contact({30, 0, 0}, "tree.ans");
  ASSERT_EQ(m.problem(), "");

  struct Case {
    const char* name;
    std::function<void()> change;
    std::uint64_t visits;
  };
  int step = 0;
  const Case cases[] = {
      {"another contact moves", [&] { m.set(rock, qartore::scene::attr_local_position(), AttributeValue(Vec3i{31 + step, 0, 0})); }, 0},
      {"the owner moves", [&] { m.set(owner, qartore::scene::attr_local_position(), AttributeValue(Vec3i{11 + step, 10, 0})); }, 0},
      {"the sprite moves in the owner", [&] { m.set(art, qartore::scene::attr_local_position(), AttributeValue(Vec3i{1, 0, 0})); }, 1},
      {"the holder moves in the owner", [&] { m.set(holder, qartore::scene::attr_local_position(), AttributeValue(Vec3i{0, 1, 0})); }, 1},
      {"the owner moves again", [&] { m.set(owner, qartore::scene::attr_local_position(), AttributeValue(Vec3i{11 + step, 12, 0})); }, 0},
      {"the sprite's picture", [&] { m.set(art, qartore::sprite_node::attr_sprite_path(), text("oak.ans")); }, 1},
      {"the contact's zone", [&] { m.set(area, attr_contact_zone(), text("a")); }, 1},
      {"the contact's zone again", [&] { m.set(area, attr_contact_zone(), text("collision")); }, 1},
      {"another sprite takes the name", [&] {
         m.set(art, qartore::scene::attr_node_name(), text("old"));
         m.set(other, qartore::scene::attr_node_name(), text("art"));
       }, 1},
      {"nothing", [] {}, 0},
  };
  for (const Case& c : cases) {
    ++step;
    // A pass over an unrelated change first: what it finds of the linked
    // contact is what the pass after the case's change starts from.
    m.set(rock, qartore::scene::attr_local_position(), AttributeValue(Vec3i{50 + step, 5, 0}));
    ASSERT_EQ(m.problem(), "") << c.name;
    c.change();
    contact_test::CounterProbe counts;
    ASSERT_EQ(m.problem(), "") << c.name;
    EXPECT_EQ(counts["masks.linked_visits"], c.visits) << c.name;
    const std::vector<MaskRectangle> synced = m.rectangles(area);
    ASSERT_EQ(m.problem(true), "") << c.name;
    EXPECT_EQ(synced, m.rectangles(area)) << c.name;
  }
  EXPECT_EQ(m.compiled(area)->source, other);
}

TEST(Masks, AProblemSkipsOnlyItsNode) {
  Masks m;
  m.files.write("rock.hits.ans", "1\n");
  const NodeId first = m.contact({}, "rock.ans");
  const NodeId second = m.contact({}, "rock.ans");
  const NodeId third = m.contact({}, "never-drawn.ans");
  const NodeId fourth = m.contact({}, "rock.ans");
  const std::string said =
      "contact NodeId(" + std::to_string(third.value) + "): missing hits mask for never-drawn.ans (Right)";
  testing::internal::CaptureStderr();
  EXPECT_EQ(m.problem(), said);
  EXPECT_EQ(m.problem(true), said);
  // Said once on standard error, however often the pass meets it.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "qarto world: " + said + "\n");
  for (const NodeId id : {first, second, fourth}) EXPECT_EQ(m.rectangles(id).size(), 1u);
  EXPECT_FALSE(m.compiled(third));
  // Play goes on: the pass stored its stamps, so the next one is skipped.
  EXPECT_TRUE(m.node(m.root).runtime_cache<MaskSyncRevision>());
  EXPECT_EQ(m.problem(), "");
  // A node that breaks after it compiled loses its mask regions.
  m.set(second, qartore::sprite_node::attr_sprite_path(), text("nowhere.ans"));
  EXPECT_NE(m.problem(), "");
  EXPECT_TRUE(m.rectangles(second).empty());
}

TEST(Masks, AMaskSourceNeedsASpritePath) {
  Masks m;
  const NodeId bare = m.scene.add_typed_node(m.root, body_type(), {}, box(1, 1), contact_attributes()).value();
  m.set(bare, attr_contact_shape(), text("sprite-mask"));
  EXPECT_EQ(m.problem(), "contact NodeId(" + std::to_string(bare.value) +
                             "): mask source has no sprite.path; set contact.sprite explicitly");
}

}  // namespace
