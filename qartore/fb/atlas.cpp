#include "qartore/fb/atlas.hpp"

namespace qartore::fb::atlas {

bool is_synthesized(char32_t c) {
  struct Range {
    char32_t first;
    char32_t last;
  };
  static constexpr Range ranges[] = {
      {0x2016, 0x2016},   {0x2500, 0x257F},   {0x2580, 0x259F},   {0x25E2, 0x25E5},   {0x2800, 0x28FF},
      {0x1FB00, 0x1FB3B}, {0x1FB3C, 0x1FB67}, {0x1FB68, 0x1FB6F}, {0x1FB70, 0x1FB8B}, {0x1FB9A, 0x1FB9B},
      {0x1FBD8, 0x1FBD8}, {0x1FBDA, 0x1FBDA}, {0x1FBDC, 0x1FBDC}, {0x1FBDE, 0x1FBDE}, {0x1FBE4, 0x1FBE7},
      {0x1CD00, 0x1CDE5}, {0x1CEA0, 0x1CEAF},
  };
  for (const Range& r : ranges) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

}  // namespace qartore::fb::atlas
