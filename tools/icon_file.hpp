// Windows icon files (.ico) from the game's icon pictures, for the icon
// resource of the Windows programs. Explorer, the taskbar and shortcuts pick
// among an icon's sizes by the display's scale, so every file holds each of
// `icon_sizes` besides every size drawn. A size nobody drew is made from the
// drawn pictures: resized down from the smallest larger one, else enlarged
// pixel by pixel from the largest one whose side divides it (the pictures
// are pixel art), else resized up from the largest (triangle filter).
// Entries under 256 pixels are 32-bit bitmaps with their transparency mask,
// which every Windows reads; the 256-pixel one is a PNG image, which Windows
// takes from Vista on and which keeps the file small.
//
//   read_pictures    the drawn pictures of an icon: every NAME-<N>.png, else NAME.png
//   icon_pictures    drawn pictures -> one picture per size
//   encode_ico       pictures -> the bytes of an .ico file
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qartore/image/image.hpp"

namespace icon_file {

inline constexpr std::array<std::uint32_t, 7> icon_sizes{16, 24, 32, 48, 64, 128, 256};
// The largest side an .ico entry can say.
inline constexpr std::uint32_t max_icon_side = 256;

using Pictures = std::map<std::uint32_t, qartore::image::RgbaImage>;

// The pictures NAME-<N>.png in `folder` (N decimal digits, each picture N
// pixels square), or NAME.png alone when there is none of those. An error
// names the file: unreadable, not square, not N pixels, larger than 256, two
// files of one size, or no picture at all.
std::expected<std::vector<qartore::image::RgbaImage>, std::string> read_pictures(const std::filesystem::path& folder,
                                                                                 std::string_view name);

// One square picture per size: every drawn one as it is, and each of
// `icon_sizes` not drawn made from them as the header says. The drawn
// pictures must be square, 1 to 256 pixels, one per size.
std::expected<Pictures, std::string> icon_pictures(const std::vector<qartore::image::RgbaImage>& drawn);

// The .ico file of the pictures, smallest first.
std::expected<std::string, std::string> encode_ico(const Pictures& pictures);

}  // namespace icon_file
