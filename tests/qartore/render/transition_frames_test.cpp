// Every built-in transition style as whole frames: `from` all "a" on one
// colour, `to` all "b" on another, at two sizes and at steps 0, 1, the middle,
// the one before last and the last. Each row reads "glyphs|foregrounds|backgrounds".
#include <gtest/gtest.h>

#include "transition_support.hpp"

namespace qartore::render::transition_test {
namespace {

// One expected frame: the inputs of a single composition and the rows it must print. Entries are
// filled by position, so the order of the members is part of the table's format: {"fade", 7, 5, 1,
// ...} means seven columns, five rows, step 1. Twelve styles at two sizes and five steps make 120
// entries. Each stands alone, because the test composes every frame from fresh buffers, so an
// entry can be added, moved or removed without touching the others.
struct GoldenFrame {
  // The key that TransitionStyle::from_key looks up, so renaming a style means renaming its ten
  // entries. The slides share one pattern and differ only in the edge where `to` enters: slide_up
  // brings it in from the bottom, slide_down from the top, slide_left from the right and
  // slide_right from the left. At step 14 and width 8, slide_left therefore reads "aaaabbbb" and
  // slide_right "bbbbaaaa".
  const char* style;
  // Eight is even and seven is odd, which matters to styles that work from both sides. The
  // curtain's stripes alternate by distance from the nearer edge: at width 8 the two middle
  // columns are equally far in and share a colour, "12122121", while width 7 has a single middle
  // column, "1212121". Where both sizes show noise in the same row at the same step, the narrow
  // row is the wide one without its last column, so the noise depends on position and step but not
  // on width.
  std::int32_t width;
  // Four rows have no middle row, five do. That decides whether a style centred on the canvas
  // touches a cell at its very start: spotlight at step 0 already shows one "b" in the middle of 7
  // by 5 but none in 8 by 4. The radar_sweep beam is likewise visible along the middle row of 7 by
  // 5 at steps 0, 1 and 18, whereas at 8 by 4 the listed steps show no beam cells at all. Width
  // and height have the same type, so swapping them in an entry still compiles.
  std::int32_t height;
  // Steps run from 0 to the style's last step, which is part of the entry's meaning: 28 for the
  // shutter, curtain, checkerboard, blinds and slides, 32 for spotlight, 36 for corruption and
  // radar_sweep, 48 for fade. The middle is half of that. The last step is plain `to` in every
  // style, but step 0 is not always plain `from`: spotlight, checkerboard and venetian_blinds
  // start covered, and corruption starts with noise in its top row. If a style's length changes,
  // its steps have to be chosen anew.
  std::uint16_t step;
  // Top row first, one string for each row. Cells taken from the sources print "a" on "A" or "b"
  // on "B" with "-" as foreground. Cells painted by the style print their own colours, such as "w"
  // on "1" or "2" for a cover. All three parts have one character per column, but the block glyphs
  // take three bytes each in UTF-8, so the byte length of a row is not its width. In
  // "aaab▄▌▀|----221|AAABkkk" the fifth column is "▄" in "2" on "k".
  std::vector<std::string> rows;
};

// clang-format off
const GoldenFrame golden_frames[] = {
    {"vertical_shutter", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"vertical_shutter", 8, 4, 1, {"        |wwwwwwww|11111111", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "        |wwwwwwww|11111111"}},
    {"vertical_shutter", 8, 4, 14, {"        |wwwwwwww|11111111", "        |wwwwwwww|22222222", "        |wwwwwwww|22222222", "        |wwwwwwww|11111111"}},
    {"vertical_shutter", 8, 4, 27, {"        |wwwwwwww|11111111", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "        |wwwwwwww|11111111"}},
    {"vertical_shutter", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"vertical_shutter", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"vertical_shutter", 7, 5, 1, {"       |wwwwwww|1111111", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "       |wwwwwww|1111111"}},
    {"vertical_shutter", 7, 5, 14, {"       |wwwwwww|1111111", "       |wwwwwww|2222222", "       |wwwwwww|1111111", "       |wwwwwww|2222222", "       |wwwwwww|1111111"}},
    {"vertical_shutter", 7, 5, 27, {"       |wwwwwww|1111111", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "       |wwwwwww|1111111"}},
    {"vertical_shutter", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"horizontal_curtain", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"horizontal_curtain", 8, 4, 1, {" aaaaaa |w------w|1AAAAAA1", " aaaaaa |w------w|1AAAAAA1", " aaaaaa |w------w|1AAAAAA1", " aaaaaa |w------w|1AAAAAA1"}},
    {"horizontal_curtain", 8, 4, 14, {"        |wwwwwwww|12122121", "        |wwwwwwww|12122121", "        |wwwwwwww|12122121", "        |wwwwwwww|12122121"}},
    {"horizontal_curtain", 8, 4, 27, {" bbbbbb |w------w|1BBBBBB1", " bbbbbb |w------w|1BBBBBB1", " bbbbbb |w------w|1BBBBBB1", " bbbbbb |w------w|1BBBBBB1"}},
    {"horizontal_curtain", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"horizontal_curtain", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"horizontal_curtain", 7, 5, 1, {" aaaaa |w-----w|1AAAAA1", " aaaaa |w-----w|1AAAAA1", " aaaaa |w-----w|1AAAAA1", " aaaaa |w-----w|1AAAAA1", " aaaaa |w-----w|1AAAAA1"}},
    {"horizontal_curtain", 7, 5, 14, {"       |wwwwwww|1212121", "       |wwwwwww|1212121", "       |wwwwwww|1212121", "       |wwwwwww|1212121", "       |wwwwwww|1212121"}},
    {"horizontal_curtain", 7, 5, 27, {" bbbbb |w-----w|1BBBBB1", " bbbbb |w-----w|1BBBBB1", " bbbbb |w-----w|1BBBBB1", " bbbbb |w-----w|1BBBBB1", " bbbbb |w-----w|1BBBBB1"}},
    {"horizontal_curtain", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"spotlight", 8, 4, 0, {"        |wwwwwwww|11122211", "        |wwwwwwww|22211122", "        |wwwwwwww|11122211", "        |wwwwwwww|22211122"}},
    {"spotlight", 8, 4, 1, {"        |wwwwwwww|11122211", "        |wwwwwwww|22211122", "        |wwwwwwww|11122211", "        |wwwwwwww|22211122"}},
    {"spotlight", 8, 4, 16, {"        |wwwwwwww|11122211", " bbbbbb |w------w|2BBBBBB2", " bbbbbb |w------w|1BBBBBB1", "        |wwwwwwww|22211122"}},
    {"spotlight", 8, 4, 31, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"spotlight", 8, 4, 32, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"spotlight", 7, 5, 0, {"       |wwwwwww|1112221", "       |wwwwwww|2221112", "   b   |www-www|111B221", "       |wwwwwww|2221112", "       |wwwwwww|1112221"}},
    {"spotlight", 7, 5, 1, {"       |wwwwwww|1112221", "       |wwwwwww|2221112", "   b   |www-www|111B221", "       |wwwwwww|2221112", "       |wwwwwww|1112221"}},
    {"spotlight", 7, 5, 16, {"       |wwwwwww|1112221", " bbbbb |w-----w|2BBBBB2", "bbbbbbb|-------|BBBBBBB", " bbbbb |w-----w|2BBBBB2", "       |wwwwwww|1112221"}},
    {"spotlight", 7, 5, 31, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"spotlight", 7, 5, 32, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"checkerboard", 8, 4, 0, {"        |wwwwwwww|11221122", "        |wwwwwwww|22112211", "        |wwwwwwww|11221122", "        |wwwwwwww|22112211"}},
    {"checkerboard", 8, 4, 1, {"        |wwwwwwww|11221122", "        |wwwwwwww|22112211", "        |wwwwwwww|11221122", "        |wwwwwwww|22112211"}},
    {"checkerboard", 8, 4, 14, {"        |wwwwwwww|11221122", "        |wwwwwwww|22112211", "        |wwwwwwww|11221122", "        |wwwwwwww|22112211"}},
    {"checkerboard", 8, 4, 27, {"    bbbb|wwww----|1122BBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"checkerboard", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"checkerboard", 7, 5, 0, {"       |wwwwwww|1122112", "       |wwwwwww|2211221", "       |wwwwwww|1122112", "       |wwwwwww|2211221", "       |wwwwwww|1122112"}},
    {"checkerboard", 7, 5, 1, {"       |wwwwwww|1122112", "       |wwwwwww|2211221", "       |wwwwwww|1122112", "       |wwwwwww|2211221", "       |wwwwwww|1122112"}},
    {"checkerboard", 7, 5, 14, {"       |wwwwwww|1122112", "       |wwwwwww|2211221", "       |wwwwwww|1122112", "       |wwwwwww|2211221", "      b|wwwwww-|112211B"}},
    {"checkerboard", 7, 5, 27, {"    bbb|wwww---|1122BBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"checkerboard", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"venetian_blinds", 8, 4, 0, {"        |wwwwwwww|11111112", "        |wwwwwwww|11111112", "        |wwwwwwww|11111112", "        |wwwwwwww|11111112"}},
    {"venetian_blinds", 8, 4, 1, {"        |wwwwwwww|11111112", "        |wwwwwwww|11111112", "        |wwwwwwww|11111112", "        |wwwwwwww|11111112"}},
    {"venetian_blinds", 8, 4, 14, {"        |wwwwwwww|11111112", "        |wwwwwwww|11111112", "        |wwwwwwww|11111112", "        |wwwwwwww|11111112"}},
    {"venetian_blinds", 8, 4, 27, {" bbbbbb |w------w|1BBBBBB2", " bbbbbb |w------w|1BBBBBB2", "bbbbbb b|------w-|BBBBBB1B", "bbbbbb b|------w-|BBBBBB1B"}},
    {"venetian_blinds", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"venetian_blinds", 7, 5, 0, {"       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111"}},
    {"venetian_blinds", 7, 5, 1, {"       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111"}},
    {"venetian_blinds", 7, 5, 14, {"       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111", "       |wwwwwww|1111111"}},
    {"venetian_blinds", 7, 5, 27, {" bbbbbb|w------|1BBBBBB", " bbbbbb|w------|1BBBBBB", "bbbbbb |------w|BBBBBB1", "bbbbbb |------w|BBBBBB1", "bbbbb b|-----w-|BBBBB1B"}},
    {"venetian_blinds", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"corruption", 8, 4, 0, {"▀▐  ▐▀█▌|11ww1122|22kkkkkk", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"corruption", 8, 4, 1, {"▐▐█ █▌ ▀|ww111122|222222kk", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"corruption", 8, 4, 18, {"▄▐▌▐█▌▄▀|22ww2222|kk22kk22", "▌█▄▌ ▄█▄|ww22ww22|kkkk2222", "▄█▌▌█▄▐▄|22ww2211|kk22kk22", "▐▐▀▐█▀ ▀|111122ww|kk22kkkk"}},
    {"corruption", 8, 4, 35, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"corruption", 8, 4, 36, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"corruption", 7, 5, 0, {"▀▐  ▐▀█|11ww112|22kkkkk", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"corruption", 7, 5, 1, {"▐▐█ █▌ |ww11112|222222k", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"corruption", 7, 5, 18, {"bbbbbbb|-------|BBBBBBB", "▌█▄▌ ▄█|ww22ww2|kkkk222", "▄█▌▌█▄▐|22ww221|kk22kk2", "▐▐▀▐█▀ |111122w|kk22kkk", "▄▄▀▄█▀ |221122w|222222k"}},
    {"corruption", 7, 5, 35, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"corruption", 7, 5, 36, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"radar_sweep", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"radar_sweep", 8, 4, 1, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"radar_sweep", 8, 4, 18, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"radar_sweep", 8, 4, 35, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"radar_sweep", 8, 4, 36, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"radar_sweep", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaab▄▌▀|----221|AAABkkk", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"radar_sweep", 7, 5, 1, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaab██▐|----11w|AAABkkk", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"radar_sweep", 7, 5, 18, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "▀█▄▀bbb|1122---|22kkBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"radar_sweep", 7, 5, 35, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"radar_sweep", 7, 5, 36, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"fade", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"fade", 8, 4, 1, {" aaaaa a|w-----w-|kAAAAAkA", "aaaaaaaa|--------|AAAAAAAA", "aa aaaaa|--w-----|AAkAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"fade", 8, 4, 24, {"        |wwwwwwww|kkkkkkkk", "    b  b|wwww-ww-|kkkkBkkB", "        |wwwwwwww|kkkkkkkk", "        |wwwwwwww|kkkkkkkk"}},
    {"fade", 8, 4, 47, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"fade", 8, 4, 48, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"fade", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"fade", 7, 5, 1, {" aaaaa |w-----w|kAAAAAk", "aaaaaaa|-------|AAAAAAA", "aa aaaa|--w----|AAkAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"fade", 7, 5, 24, {"       |wwwwwww|kkkkkkk", "    b  |wwww-ww|kkkkBkk", "       |wwwwwww|kkkkkkk", "       |wwwwwww|kkkkkkk", "       |wwwwwww|kkkkkkk"}},
    {"fade", 7, 5, 47, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"fade", 7, 5, 48, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_up", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_up", 8, 4, 1, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_up", 8, 4, 14, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_up", 8, 4, 27, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_up", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_up", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_up", 7, 5, 1, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_up", 7, 5, 14, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_up", 7, 5, 27, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_up", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_down", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_down", 8, 4, 1, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_down", 8, 4, 14, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_down", 8, 4, 27, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_down", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_down", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_down", 7, 5, 1, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_down", 7, 5, 14, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_down", 7, 5, 27, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_down", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_left", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_left", 8, 4, 1, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_left", 8, 4, 14, {"aaaabbbb|--------|AAAABBBB", "aaaabbbb|--------|AAAABBBB", "aaaabbbb|--------|AAAABBBB", "aaaabbbb|--------|AAAABBBB"}},
    {"slide_left", 8, 4, 27, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_left", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_left", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_left", 7, 5, 1, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_left", 7, 5, 14, {"aaabbbb|-------|AAABBBB", "aaabbbb|-------|AAABBBB", "aaabbbb|-------|AAABBBB", "aaabbbb|-------|AAABBBB", "aaabbbb|-------|AAABBBB"}},
    {"slide_left", 7, 5, 27, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_left", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_right", 8, 4, 0, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_right", 8, 4, 1, {"aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA", "aaaaaaaa|--------|AAAAAAAA"}},
    {"slide_right", 8, 4, 14, {"bbbbaaaa|--------|BBBBAAAA", "bbbbaaaa|--------|BBBBAAAA", "bbbbaaaa|--------|BBBBAAAA", "bbbbaaaa|--------|BBBBAAAA"}},
    {"slide_right", 8, 4, 27, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_right", 8, 4, 28, {"bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB", "bbbbbbbb|--------|BBBBBBBB"}},
    {"slide_right", 7, 5, 0, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_right", 7, 5, 1, {"aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA", "aaaaaaa|-------|AAAAAAA"}},
    {"slide_right", 7, 5, 14, {"bbbbaaa|-------|BBBBAAA", "bbbbaaa|-------|BBBBAAA", "bbbbaaa|-------|BBBBAAA", "bbbbaaa|-------|BBBBAAA", "bbbbaaa|-------|BBBBAAA"}},
    {"slide_right", 7, 5, 27, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
    {"slide_right", 7, 5, 28, {"bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB", "bbbbbbb|-------|BBBBBBB"}},
};
// clang-format on

TEST(TransitionStyles, GoldenFramesOfEveryBuiltinStyle) {
  // The table fixes rounding as well as shape. Slides round to the nearest cell, with halves going
  // to `to`: at step 14 of 28, 7 columns give 3.5, so four show "b", and at step 1 nothing has
  // moved yet. The shutter and curtain round towards the cover instead: step 1 already hides one
  // line at each edge, and step 27 still does. A change to the arithmetic of a style shows up
  // first at these steps.
  for (const GoldenFrame& g : golden_frames) {
    // Looking the style up by key also checks that the key still exists. The styles behind the
    // keys fall into groups: shutter and curtain close over `from` and then open on `to`;
    // spotlight, checkerboard and blinds only uncover `to`; corruption and radar_sweep pass a band
    // of noise between the two; fade blanks scattered cells before it fills them again; and the
    // slides go straight from one to the other.
    const auto style = TransitionStyle::from_key(g.style);
    // An unknown key ends the whole test here, because the style is dereferenced below. Entries
    // after it are then not checked, so this failure should be cleared before the rest of the
    // table is judged.
    ASSERT_TRUE(style) << g.style;
    // The first buffer is what the transition leaves and the second is what it arrives at.
    // Swapping them would turn the last step of every style into a full frame of "a". Both are
    // uniform, so a frame shows which source a cell comes from but not which position in it: a
    // slide that moves its content and a wipe that only uncovers it would print the same rows
    // here. The noise and the scattered cells of fade must repeat exactly from run to run, or no
    // fixed rows could match them.
    const Buffer out =
        at_step(*style, g.step).compose(filled(g.width, g.height, "a", from_bg), filled(g.width, g.height, "b", to_bg));
    // The comparison covers the number of rows as well as glyphs, foregrounds and backgrounds, so
    // a right glyph on a wrong colour still fails. A mismatch doesn't stop the loop, and one run
    // lists every differing frame. The message names style, size and step, which together pick out
    // exactly one entry of the table.
    EXPECT_EQ(describe(out), g.rows) << g.style << " " << g.width << "x" << g.height << " step " << g.step;
  }
}

}  // namespace
}  // namespace qartore::render::transition_test
