/*
 * Checks the core value types: rectangles and boxes, the FNV hash, content versions, directions,
 * and the text that debug and debug_pretty make of them. Hashes are compared with fixed numbers
 * and debug text with whole strings, so a change in step width, byte order or punctuation fails
 * here. The tests share no objects, but ContentVersion draws on a count that outlives a single
 * call, so its test compares two identities with each other and not with a fixed number.
 */
#include <gtest/gtest.h>

#include "qartore/core/direction.hpp"
#include "qartore/core/hash.hpp"
#include "qartore/core/ids.hpp"
#include "qartore/core/rect.hpp"
#include "qartore/core/version.hpp"

using namespace qartore::core;

TEST(Rect2i, IntersectionAndUnion) {
  struct Case {
    Rect2i a, b;
    std::optional<Rect2i> intersection;
    Rect2i union_;
  };
  // Edges are half open: a rectangle from x 0 of width 4 ends before x 4, so the first pair
  // touches without intersecting. An empty rectangle intersects nothing, yet its position still
  // counts in a union: the empty one at {10, 10} stretches a 1 by 1 rectangle to 10 by 10.
  const Case cases[] = {
      {{{0, 0}, {4, 4}}, {{4, 0}, {4, 4}}, std::nullopt, {{0, 0}, {8, 4}}},
      {{{0, 0}, {4, 4}}, {{2, 2}, {4, 4}}, Rect2i{{2, 2}, {2, 2}}, {{0, 0}, {6, 6}}},
      {{{0, 0}, {4, 4}}, {{1, 1}, {0, 2}}, std::nullopt, {{0, 0}, {4, 4}}},
      {{{0, 0}, {1, 1}}, {{10, 10}, {0, 0}}, std::nullopt, {{0, 0}, {10, 10}}},
      {{{5, 5}, {2, 2}}, {{5, 5}, {2, 2}}, Rect2i{{5, 5}, {2, 2}}, {{5, 5}, {2, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug(c.a) + " with " + debug(c.b));
    EXPECT_EQ(c.a.intersection(c.b), c.intersection);
    EXPECT_EQ(c.a.union_with(c.b), c.union_);
  }
}

TEST(Box3i, TouchingInZDoesNotIntersect) {
  // In z, a covers 0 to 2 and b covers 2 to 4, so they share no layer although they overlap in x
  // and y. The last box starts at z 1 and shares just the layer from 1 to 2, which gives depth 1.
  Box3i a{{0, 0, 0}, {4, 4, 2}};
  Box3i b{{1, 1, 2}, {4, 4, 2}};
  EXPECT_FALSE(a.intersection(b).has_value());
  EXPECT_EQ(a.union_with(b), (Box3i{{0, 0, 0}, {5, 5, 4}}));
  EXPECT_EQ(a.intersection(Box3i{{1, 1, 1}, {4, 4, 2}}), (Box3i{{1, 1, 1}, {3, 3, 1}}));
}

TEST(FnvHasher, KnownValues) {
  struct Case {
    Vec2i v;
    std::uint64_t hash;
  };
  // The state starts at 0 and takes x, then y, as one 32-bit step each: xor, then multiply by the
  // prime. So {0, 0} stays 0, {0, 1} gives the prime itself and {1, 0} its square modulo 2^64. In
  // the last row -1 enters as 0xffffffff, not widened to 64 bits with its sign.
  const Case cases[] = {{{0, 0}, 0},
                        {{0, 1}, 0x100000001b3ull},
                        {{1, 0}, 0x366000002e329ull},
                        {{1, 2}, 0x364000002dfc3ull},
                        {{-1, 0}, 0xffff7d28fffd1cd7ull}};
  for (const auto& c : cases) EXPECT_EQ(fnv_hash(c.v), c.hash) << debug(c.v);

  FnvHasher text;
  const std::uint8_t abc[] = {'a', 'b', 'c'};
  text.write_bytes(abc);
  EXPECT_EQ(text.finish(), 0x47c3ec01db8517e0ull);
  FnvHasher one;
  // Eight byte steps, lowest byte first: the 1 followed by seven zero bytes multiplies by the
  // prime eight times.
  one.write_u64(1);
  EXPECT_EQ(one.finish(), 0x1efac7090aef4a21ull);
}

TEST(FnvHasher, StartValueAndWordWrite) {
  // From the offset basis the hasher is standard FNV-1a: "a" hashes to its published value.
  FnvHasher standard(FnvHasher::offset_basis);
  const std::uint8_t a[] = {'a'};
  standard.write_bytes(a);
  EXPECT_EQ(standard.finish(), 0xaf63dc4c8601ec8cull);

  // A word write is one step over all 64 bits; a carried-over value continues.
  FnvHasher word(7);
  word.write_word(0x0123456789abcdefull);
  EXPECT_EQ(word.finish(), (7ull ^ 0x0123456789abcdefull) * FnvHasher::prime);
  FnvHasher narrow;
  narrow.write_word(0xffffffffu);
  FnvHasher u32;
  u32.write_u32(0xffffffffu);
  EXPECT_EQ(narrow.finish(), u32.finish());
}

TEST(ContentVersion, IdentitiesAreFreshAndIncreasing) {
  auto a = ContentVersion::fresh();
  auto b = ContentVersion::fresh();
  EXPECT_NE(a.identity, 0u);
  EXPECT_EQ(a.revision, 0u);
  // The difference of exactly 1 holds only while nothing else draws an identity between the two
  // calls.
  EXPECT_EQ(b.identity, a.identity + 1);
}

TEST(DebugForms, CoreTypes) {
  EXPECT_EQ(debug(NodeId{42}), "NodeId(42)");
  EXPECT_EQ(debug(Vec2i{3, -1}), "Vec2i { x: 3, y: -1 }");
  EXPECT_EQ(debug(Size2i{80, 24}), "Size2i { width: 80, height: 24 }");
  EXPECT_EQ(debug(Rect2i{{0, 0}, {10, 4}}),
            "Rect2i { origin: Vec2i { x: 0, y: 0 }, size: Size2i { width: 10, height: 4 } }");
  EXPECT_EQ(debug(ContentVersion{7, 3}), "ContentVersion { identity: 7, revision: 3 }");
  EXPECT_EQ(debug(Direction2::Left), "Left");
  EXPECT_EQ(debug_pretty(NodeId{42}), "NodeId(\n    42,\n)");
  EXPECT_EQ(debug_pretty(Vec2i{3, -1}), "Vec2i {\n    x: 3,\n    y: -1,\n}");
  // Nested records, lists and options go four spaces deeper per level.
  EXPECT_EQ(debug_pretty(Rect2i{{0, 0}, {10, 4}}),
            "Rect2i {\n"
            "    origin: Vec2i {\n"
            "        x: 0,\n"
            "        y: 0,\n"
            "    },\n"
            "    size: Size2i {\n"
            "        width: 10,\n"
            "        height: 4,\n"
            "    },\n"
            "}");
  // An option and a list each add a level of their own, so the 1 inside the NodeId stands twelve
  // spaces deep. An empty list stays on one line.
  EXPECT_EQ(debug_pretty(std::optional<std::vector<NodeId>>(std::vector<NodeId>{NodeId{1}})),
            "Some(\n    [\n        NodeId(\n            1,\n        ),\n    ],\n)");
  EXPECT_EQ(debug_pretty(std::vector<int>{}), "[]");
  EXPECT_EQ(debug(std::vector<Direction2>{Direction2::Up, Direction2::Right}), "[Up, Right]");
  EXPECT_EQ(debug(std::optional<int>()), "None");
  // Backslash and newline have short escapes, while the control byte 0x1b is written by its
  // hexadecimal code point.
  EXPECT_EQ(debug(std::string("\\\n\x1b")), "\"\\\\\\n\\u{1b}\"");
  EXPECT_EQ(debug(Vec2f{1.0f, 0.5f}), "Vec2f { x: 1.0, y: 0.5 }");
  EXPECT_EQ(debug(std::optional<std::string>("a\"b")), "Some(\"a\\\"b\")");
}

TEST(Direction2, TextForms) {
  EXPECT_EQ(direction_text(Direction2::Left), "left");
  EXPECT_EQ(opposite(Direction2::Left), Direction2::Right);
  EXPECT_EQ(parse_direction("up"), Direction2::Up);
  EXPECT_EQ(parse_direction("Up"), std::nullopt);
  EXPECT_EQ(parse_direction(" up"), std::nullopt);
  // Unlike parse_direction, the list form trims white space around an item. It drops items that
  // are unknown, such as "Up", or blank, and does not fail as a whole.
  EXPECT_EQ(parse_direction_list(" up,Up, left ,,right"),
            (std::vector<Direction2>{Direction2::Up, Direction2::Left, Direction2::Right}));
  EXPECT_EQ(step(Direction2::Up), (Vec2i{0, -1}));
}
