#include "qartore/attributes/attribute_map.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qartore::attributes {
namespace {

using Reference = std::map<AttributeId, AttributeValue, std::less<>>;

// Entry by entry, in order: the flat map must read exactly as the tree map does.
void expect_same(const AttributeMap& map, const Reference& reference, std::size_t step) {
  ASSERT_EQ(map.size(), reference.size()) << "after step " << step;
  auto it = map.begin();
  for (const auto& [id, value] : reference) {
    ASSERT_EQ(it->first, id) << "after step " << step;
    ASSERT_EQ(it->second, value) << "after step " << step << " at " << id.as_str();
    ++it;
  }
}

// Random operations on a few colliding ids, short and long (on the heap), so
// that every operation meets both present and absent keys. The search orders
// by the first 16 bytes before the text: ids that tie there, end inside
// them, or hold zero bytes where a shorter id is padded must still sort as
// their texts do.
TEST(AttributeMap, BehavesAsAnOrderedTreeMapOverRandomOperations) {
  using namespace std::string_literals;
  const std::vector<std::string> keys = {
      "",          "a",           "a.b",        "a.b.c",  "node.name", "node.layer", "node.namf",
      "snake.len", "snake.trail", "layout.scrollbars_visible", "layout.scrollbars_visiblf",
      "\xc3\xa9t\xc3\xa9", "contact.damage_w", "contact.damage_when", "contact.damage_whem", "contact.damage_",
      "a\0"s,      "a\0b"s,       "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0x"s,
  };
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    std::mt19937 rng(seed);
    AttributeMap map;
    Reference reference;
    const auto pick_key = [&] { return keys[rng() % keys.size()]; };
    for (std::size_t step = 0; step < 400; ++step) {
      const std::string key = pick_key();
      const AttributeId id(key);
      const AttributeValue value(static_cast<std::int32_t>(rng() % 1000));
      switch (rng() % 9) {
        case 0: {
          const auto [it, added] = map.emplace(id, value);
          const auto [rit, radded] = reference.emplace(id, value);
          ASSERT_EQ(added, radded);
          ASSERT_EQ(it->second, rit->second);
          break;
        }
        case 1: {
          const auto [it, added] = map.insert_or_assign(id, value);
          const auto [rit, radded] = reference.insert_or_assign(id, value);
          ASSERT_EQ(added, radded);
          ASSERT_EQ(it->first, rit->first);
          break;
        }
        case 2: ASSERT_EQ(map.try_emplace(id, value).second, reference.try_emplace(id, value).second); break;
        case 3:
          map[id] = value;
          reference[id] = value;
          break;
        case 4: ASSERT_EQ(map.erase(id), reference.erase(id)); break;
        case 5: {
          const auto it = map.find(id);
          const auto rit = reference.find(id);
          ASSERT_EQ(it == map.end(), rit == reference.end()) << key;
          if (rit != reference.end()) {
            map.erase(it);
            reference.erase(rit);
          }
          break;
        }
        case 6: {
          // By plain text, and the first entry not before it.
          const auto it = map.find(std::string_view(key));
          ASSERT_EQ(it == map.end(), !reference.contains(std::string_view(key)));
          ASSERT_EQ(map.count(key), reference.count(std::string_view(key)));
          const auto lower = map.lower_bound(std::string_view(key));
          const auto rlower = reference.lower_bound(std::string_view(key));
          ASSERT_EQ(lower == map.end(), rlower == reference.end());
          if (rlower != reference.end()) {
            ASSERT_EQ(lower->first, rlower->first);
          }
          break;
        }
        case 7: {
          // Equality against a copy changed in one place.
          AttributeMap copy = map;
          ASSERT_EQ(copy, map);
          copy.insert_or_assign(id, AttributeValue::string("changed"));
          ASSERT_NE(copy, map);
          break;
        }
        default: {
          if (rng() % 20 == 0) {
            map.clear();
            reference.clear();
          }
          break;
        }
      }
      expect_same(map, reference, step);
    }
  }
}

// Keys kept across maps of many layouts, some of one size, looked up by
// turns while the maps change: every place a key remembers goes stale in
// turn, and each answer must still be the one its id gives.
TEST(AttributeMap, AKeyFindsWhatItsIdFindsInMapsOfEveryLayoutByTurns) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {
      "a", "a.b", "node.layer", "node.namf", "snake.len", "snake.trail", "layout.scrollbars_visible",
      "layout.scrollbars_visiblf", "contact.damage_w", "contact.damage_when", "contact.damage_whem", "z.last",
      "a\0"s, "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0x"s, "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0y"s,
  };
  std::vector<std::unique_ptr<AttributeKey>> keys;
  for (const std::string& text : texts) keys.push_back(std::make_unique<AttributeKey>(AttributeId(text)));
  std::mt19937 rng(7);
  std::vector<AttributeMap> maps(12);
  for (AttributeMap& map : maps) {
    // Sizes 3 to 6, so that several layouts share a size and so a place.
    const std::size_t size = 3 + rng() % 4;
    while (map.size() < size) map.try_emplace(AttributeId(texts[rng() % texts.size()]), AttributeValue(1));
  }
  for (std::size_t step = 0; step < 20000; ++step) {
    AttributeMap& map = maps[rng() % maps.size()];
    const std::size_t pick = rng() % texts.size();
    const AttributeKey& key = *keys[pick];
    if (rng() % 50 == 0) {
      // A change moves the entries after it.
      const AttributeId id(texts[rng() % texts.size()]);
      if (!map.erase(id)) map.try_emplace(id, AttributeValue(2));
    }
    const auto by_id = std::as_const(map).find(AttributeId(texts[pick]));
    ASSERT_EQ(std::as_const(map).find(key), by_id) << "step " << step << " " << texts[pick];
    ASSERT_EQ(map.find(key) - map.begin(), by_id - map.cbegin());
    ASSERT_EQ(map.contains(key), by_id != map.cend());
    ASSERT_EQ(map.lower_bound(key) - map.begin(), map.lower_bound(texts[pick]) - map.begin());
  }
  // A copy of a key answers alike, from places of its own.
  const AttributeKey copy(*keys[2]);
  for (const AttributeMap& map : maps) EXPECT_EQ(map.find(copy), map.find(keys[2]->id()));
}

// A place handed in from elsewhere may be anything: right, one off, past the
// end, or an absent id's neighbour whose first 16 bytes tie with it. Whatever
// it is, the answer is the id's own entry, and the place comes back where the
// id is or would go.
TEST(AttributeMap, FindNearAnswersAsFindFromAnyPlace) {
  using namespace std::string_literals;
  const std::vector<std::string> texts = {
      "a", "a.b", "contact.damage_w", "contact.damage_when", "contact.damage_whem", "contact.damage_whez",
      "snake.len", "z.last", "a\0"s, "a\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0x"s,
  };
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    AttributeMap map;
    const std::size_t size = rng() % 7;
    while (map.size() < size) map.try_emplace(AttributeId(texts[rng() % texts.size()]), AttributeValue(1));
    for (const std::string& text : texts) {
      const AttributeId id(text);
      const auto found = map.find(id);
      const auto lower = map.lower_bound(id);
      for (std::size_t start = 0; start <= map.size() + 2; ++start) {
        std::size_t place = start == map.size() + 2 ? SIZE_MAX : start;
        const std::size_t at = map.find_near(id.as_str(), id.text().order_words(), place);
        ASSERT_EQ(at, static_cast<std::size_t>(found - map.begin()))
            << "round " << round << " " << text << " from " << start;
        ASSERT_EQ(place, static_cast<std::size_t>(lower - map.begin())) << "round " << round << " " << text;
      }
    }
  }
}

TEST(AttributeMap, BuildsFromUnorderedEntriesKeepingTheFirstOfEachId) {
  const AttributeMap map{{AttributeId("b"), AttributeValue(2)},
                         {AttributeId("a"), AttributeValue(1)},
                         {AttributeId("b"), AttributeValue(3)}};
  const Reference reference{{AttributeId("b"), AttributeValue(2)},
                            {AttributeId("a"), AttributeValue(1)},
                            {AttributeId("b"), AttributeValue(3)}};
  expect_same(map, reference, 0);
}

TEST(AttributeMap, EqualityIsOverEntriesAndKinds) {
  const AttributeMap ints{{AttributeId("a"), AttributeValue(1)}};
  EXPECT_EQ(ints, (AttributeMap{{AttributeId("a"), AttributeValue(1)}}));
  EXPECT_NE(ints, (AttributeMap{{AttributeId("a"), AttributeValue(1.0f)}}));
  EXPECT_NE(ints, (AttributeMap{{AttributeId("b"), AttributeValue(1)}}));
  EXPECT_NE(ints, (AttributeMap{{AttributeId("a"), AttributeValue(1)}, {AttributeId("b"), AttributeValue(1)}}));
  EXPECT_NE(ints, AttributeMap{});
}

}  // namespace
}  // namespace qartore::attributes
