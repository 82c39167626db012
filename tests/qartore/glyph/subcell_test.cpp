/*
 * Pins the conversion between sub-cell masks and the characters that draw them, for quadrants,
 * sextants, octants and braille. A mask holds two bits per row, left before right and top row
 * first, so bit 2 * row + column is one sub-cell. Fixed pairs cover the irregular spots of the
 * encoding, and a round trip over each family's masks covers the rest. The last test moves masks
 * by whole sub-cells and checks what falls off the edge.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "qartore/glyph/subcell.hpp"

using namespace qartore::glyph;

namespace {

// There is no default case, so compilers that warn about unhandled enumerators will point here
// when a family is added.
std::string family_name(SubcellFamily f) {
  switch (f) {
    case SubcellFamily::Quadrant: return "quadrant";
    case SubcellFamily::Sextant: return "sextant";
    case SubcellFamily::Octant: return "octant";
    case SubcellFamily::Braille: return "braille";
  }
  return "?";
}

// The masks a family distinguishes: 16, 64, 256, 256.
unsigned mask_count(SubcellFamily f) { return 1u << (2 * rows(f)); }

}  // namespace

TEST(Subcell, SingleMappings) {
  struct Case {
    SubcellFamily family;
    std::uint8_t mask;
    char32_t c;
  };
  // Bits beyond a family's rows are ignored: quadrant 22 is 16 + 6 and draws the same as 6. Legacy
  // sextants are numbered by mask but skip 21 and 42, the two half blocks, so 22 maps to 0x1FB00 +
  // 20 and 62 to 0x1FB00 + 59. Braille numbers its dots in another order than the mask, which is
  // why mask 2 gives 0x2808 and mask 4 gives 0x2802.
  const Case cases[] = {
      {SubcellFamily::Quadrant, 0, U' '},         {SubcellFamily::Quadrant, 6, U'▞'},
      {SubcellFamily::Quadrant, 22, U'▞'},        {SubcellFamily::Quadrant, 15, U'█'},
      {SubcellFamily::Sextant, 0, U' '},          {SubcellFamily::Sextant, 1, 0x1FB00},
      {SubcellFamily::Sextant, 21, U'▌'},         {SubcellFamily::Sextant, 22, 0x1FB14},
      {SubcellFamily::Sextant, 42, U'▐'},         {SubcellFamily::Sextant, 62, 0x1FB3B},
      {SubcellFamily::Sextant, 63, U'█'},         {SubcellFamily::Sextant, 64 + 1, 0x1FB00},
      {SubcellFamily::Octant, 0, U' '},           {SubcellFamily::Octant, 3, 0x1FB82},
      {SubcellFamily::Octant, 4, 0x1CD00},        {SubcellFamily::Octant, 6, 0x1CD01},
      {SubcellFamily::Octant, 11, 0x1CD05},       {SubcellFamily::Octant, 85, U'▌'},
      {SubcellFamily::Octant, 192, U'▂'},         {SubcellFamily::Octant, 254, 0x1CDE5},
      {SubcellFamily::Octant, 255, U'█'},         {SubcellFamily::Braille, 0, 0x2800},
      {SubcellFamily::Braille, 1, 0x2801},        {SubcellFamily::Braille, 2, 0x2808},
      {SubcellFamily::Braille, 4, 0x2802},        {SubcellFamily::Braille, 64, 0x2840},
      {SubcellFamily::Braille, 255, 0x28FF},
  };
  for (const auto& c : cases) {
    // The code points are compared as integers so that a failure prints numbers, and the mask is
    // widened to int because a std::uint8_t would be streamed as a character.
    EXPECT_EQ(static_cast<std::uint32_t>(from_mask(c.family, c.mask)), static_cast<std::uint32_t>(c.c))
        << family_name(c.family) << " mask " << int{c.mask};
  }
}

TEST(Subcell, ReverseLookups) {
  // The left half block is octant mask 85, bits 0, 2, 4 and 6, but mask finds it while octant_mask
  // does not, because it lies outside the blocks that octant_mask covers.
  EXPECT_EQ(mask(SubcellFamily::Octant, U'▌'), 85);
  EXPECT_EQ(octant_mask(U'▌'), std::nullopt);
  // A quadrant is half a cell high, and no set of sextant thirds adds up to that.
  EXPECT_EQ(mask(SubcellFamily::Sextant, U'▘'), std::nullopt);
  EXPECT_EQ(mask(SubcellFamily::Quadrant, 0x1FB00), std::nullopt);
  EXPECT_EQ(mask(SubcellFamily::Braille, 0x2900), std::nullopt);
  EXPECT_EQ(mask(SubcellFamily::Octant, U'a'), std::nullopt);

  // octant_mask answers for the octant block and the four quarter blocks only.
  EXPECT_EQ(octant_mask(0x1CD00), 4);
  EXPECT_EQ(octant_mask(0x1CDE5), 254);
  EXPECT_EQ(octant_mask(0x1CEA0), 128);
  EXPECT_EQ(octant_mask(0x1CEA3), 64);
  EXPECT_EQ(octant_mask(0x1CEA8), 1);
  EXPECT_EQ(octant_mask(0x1CEAB), 2);
  // Includes the neighbours just outside the octant block, 0x1CCFF and 0x1CDE6, to pin both ends
  // of the range.
  for (char32_t c : {U' ', U'█', char32_t{0x1FB82}, char32_t{0x1CDE6}, char32_t{0x1CEA1}, char32_t{0x1CCFF}}) {
    EXPECT_EQ(octant_mask(c), std::nullopt) << std::hex << static_cast<std::uint32_t>(c);
  }

  EXPECT_EQ(legacy_sextant_mask(0x1FB00), 1);
  EXPECT_EQ(legacy_sextant_mask(0x1FB14), 22);
  EXPECT_EQ(legacy_sextant_mask(0x1FB3B), 62);
  EXPECT_EQ(legacy_sextant_mask(0x1FB3C), std::nullopt);
  EXPECT_EQ(legacy_sextant_mask(U'▌'), std::nullopt);
  // Masks 0, 21, 42 and 63 are drawn by the space, the half blocks and the full block, so they
  // have no legacy sextant. The low six bits of 64 and 255 are 0 and 63.
  for (unsigned m : {0u, 21u, 42u, 63u, 64u, 255u}) {
    EXPECT_EQ(legacy_sextant_from_mask(static_cast<std::uint8_t>(m)), std::nullopt) << m;
  }
  // Mask 20 comes before the first skipped half block and sits at offset 19. Mask 43 comes after
  // both, so its offset is 43 - 1 - 2 = 40.
  EXPECT_EQ(legacy_sextant_from_mask(20), char32_t{0x1FB13});
  EXPECT_EQ(legacy_sextant_from_mask(43), char32_t{0x1FB28});
}

TEST(Subcell, EveryMaskRoundTripsThroughItsCharacter) {
  for (const auto family : all_subcell_families) {
    for (unsigned m = 0; m < mask_count(family); ++m) {
      const char32_t c = from_mask(family, static_cast<std::uint8_t>(m));
      // Getting the same mask back also proves that no two masks of a family share a character.
      // The counter is wider than a mask, so the loop can reach 256 and stop.
      EXPECT_EQ(mask(family, c), m) << family_name(family) << " mask " << m;
    }
  }
  for (unsigned m = 0; m < 64; ++m) {
    // Masks without a legacy character are skipped; for the others both routes must agree on the
    // character.
    if (const auto c = legacy_sextant_from_mask(static_cast<std::uint8_t>(m))) {
      EXPECT_EQ(legacy_sextant_mask(*c), m);
      EXPECT_EQ(*c, from_mask(SubcellFamily::Sextant, static_cast<std::uint8_t>(m)));
    }
  }
}

TEST(Subcell, ShiftMask) {
  struct Case {
    SubcellFamily family;
    std::uint8_t mask;
    std::int32_t dx, dy;
    std::uint8_t shifted;
  };
  // Extreme distances must yield an empty mask, so the row and column arithmetic in shift_mask has
  // to cope with the whole range of the type.
  constexpr std::int32_t kMin = INT32_MIN;
  constexpr std::int32_t kMax = INT32_MAX;
  // Positive dx moves right and positive dy moves down. In the diagonal case the right column
  // moves to the left and up by one: its top cell leaves the grid, and the other three land on
  // bits 0, 2 and 4.
  const Case cases[] = {
      {SubcellFamily::Quadrant, 1, 1, 0, 2},
      {SubcellFamily::Quadrant, 2, 1, 0, 0},     // shifted out
      {SubcellFamily::Sextant, 63, 0, -1, 15},   // the top row drops, the lower rows move up
      {SubcellFamily::Quadrant, 255, 0, 0, 15},  // rows the family lacks are dropped
      {SubcellFamily::Octant, 0b00000011, 0, 3, 0b11000000},
      {SubcellFamily::Octant, 0b01010101, 1, 0, 0b10101010},
      {SubcellFamily::Octant, 0b10101010, -1, -1, 0b00010101},
      {SubcellFamily::Braille, 255, 0, 4, 0},
      {SubcellFamily::Octant, 255, kMax, 0, 0},
      {SubcellFamily::Octant, 255, kMin, kMin, 0},
      {SubcellFamily::Sextant, 255, 0, 0, 63},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shift_mask(c.family, c.mask, c.dx, c.dy), c.shifted)
        << family_name(c.family) << " mask " << int{c.mask} << " by (" << c.dx << ", " << c.dy << ")";
  }
}
