// A large scene document read on several threads at once. The shell's page
// document is a quarter of a megabyte of JSON whose root holds a few dozen
// pages; reading it was most of what the game did before its first frame.
// The root's children are found by a light scan of the text, and each is
// parsed and read on its own by the very reader the whole document goes
// through, the pages shared among the threads. Only a document the split
// reads exactly as the whole read would is split: anything else (a short
// text, another form, nesting near the reader's limit, any error) gives
// none, and the caller reads the text whole, which also gives an error its
// exact line and column.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "qartore/scene/serialization.hpp"

namespace qartore::scene {

// Texts shorter than this are read whole: the threads would cost more.
inline constexpr std::size_t split_read_min_bytes = 64 * 1024;

// `text` ({"root": {..., "children": [...]}}) read with the root's children
// shared among up to `threads` threads, the calling one among them; none
// when it is not split (see above).
std::optional<SerializedScene> read_split(std::string_view text, unsigned threads);

}  // namespace qartore::scene
