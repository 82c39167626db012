/*
 * Holds fixed pip layouts for one to six pips and hands them out as views.
 */
#include "qartore/table/pips.hpp"

#include <array>

namespace qartore::table::pips {

namespace {

// Offset of the outer pips from the centre, shared by all layouts so that they line up from one
// count to the next.
constexpr float o = 0.26f;
constexpr std::array<core::Vec2f, 1> one{{{0, 0}}};
constexpr std::array<core::Vec2f, 2> two{{{-o, -o}, {o, o}}};
constexpr std::array<core::Vec2f, 3> three{{{-o, -o}, {0, 0}, {o, o}}};
constexpr std::array<core::Vec2f, 4> four{{{-o, -o}, {o, -o}, {-o, o}, {o, o}}};
constexpr std::array<core::Vec2f, 5> five{{{-o, -o}, {o, -o}, {0, 0}, {-o, o}, {o, o}}};
constexpr std::array<core::Vec2f, 6> six{{{-o, -o}, {o, -o}, {-o, 0}, {o, 0}, {-o, o}, {o, o}}};

}  // namespace

// The spans point into constants that live as long as the program, so callers own nothing. A count
// of 0 gives an empty span and 9 gives six pips.
std::span<const core::Vec2f> pip_positions(std::int32_t count) {
  switch (count) {
    case 1: return one;
    case 2: return two;
    case 3: return three;
    case 4: return four;
    case 5: return five;
    default: return count < 1 ? std::span<const core::Vec2f>{} : std::span<const core::Vec2f>(six);
  }
}

}  // namespace qartore::table::pips
