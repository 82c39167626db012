// Marker fields in page text and filling the live ones. A marker is an
// underscore, a name, and underscores padding the field: "_TIME___" is a TIME
// field eight columns wide. The built-in names DATE, TIME, HHMM, CH and PN are
// filled from the clock, the channel names and the page code; the names of
// the manifest's templates mark where their widgets go (the field is blanked).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qartore/teletext/manifest.hpp"
#include "qartore/teletext/service.hpp"

namespace qartore::teletext {

struct TemplateMarker {
  std::string name;
  std::uint32_t row = 0;
  // The column of the leading underscore.
  std::uint32_t column = 0;
  // From the leading underscore to the end of the padding.
  std::uint32_t width = 0;
  friend bool operator==(const TemplateMarker&, const TemplateMarker&) = default;
};

core::DebugRepr debug_repr(const TemplateMarker& marker);

// The names searched for, longest first (the built-in names before template
// names of the same length), each once.
std::vector<std::string> marker_names(const TeletextManifest& manifest);

// The marker fields of a page, row by row, left to right. A name followed by
// another capital letter is no match ("_NAMES" is no NAME field).
std::vector<TemplateMarker> template_markers(const PageRecord& page, const TeletextManifest& manifest);
std::vector<TemplateMarker> template_markers(const PageRecord& page, std::span<const std::string> names);
// How many marker fields the page holds (the carousel's weight), without
// building the list.
std::size_t count_markers(const PageRecord& page, std::span<const std::string> names);

struct PreparedPage {
  PageRecord page;
  std::vector<TemplateMarker> markers;
};

// A copy of the page with its live fields filled for `seconds` since
// 1970-01-01 00:00:00 (no time zone), and its markers. Each field is blanked
// and gets the longest form of its value that fits, or nothing.
PreparedPage prepare_template_page(const PageRecord& page, const TeletextManifest& manifest, std::uint64_t seconds,
                                   std::span<const std::string> channel_names);

// The first candidate of at most `width` bytes.
std::optional<std::string> fitting_owned(std::span<const std::string> candidates, std::size_t width);

}  // namespace qartore::teletext
