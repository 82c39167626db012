// The speech bubble sets' sources (art/bubbles/) and what they build: the
// part and tail sprites under "sprites/ui/text_bubble/". Pictures are read
// and drawn as the accessories' are (accessory_art.hpp); the folder holds
// palette.txt and one folder per set with one picture per part, PART.txt.
#pragma once

#include <expected>
#include <map>
#include <string>

namespace bubble_art {

// Every sprite built from the sources under `art`, keyed by its path under
// the asset folder, in all three colour modes; the first fault found,
// prefixed with the source it is in.
std::expected<std::map<std::string, std::string>, std::string> build_bubbles(const std::string& art);

}  // namespace bubble_art
