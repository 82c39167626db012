#include "qartore/unicode/case.hpp"

#include <algorithm>

#include "qartore/unicode/properties.hpp"

namespace qartore::unicode {

std::string to_lower(std::string_view text) {
  // Most texts searched are plain ASCII: no need to go through the full mapping.
  if (std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  return lower_case_mapping(text);
}

}  // namespace qartore::unicode
