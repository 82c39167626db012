/*
 * Finds marker fields in the rows of a page and fills the built-in ones with time, date, channel
 * name or page number. marker_names gives the search list, scan_markers walks the rows with
 * marker_at testing each underscore it finds, and the list and count functions differ only in what
 * they do with a match. prepare_template_page copies the page, lists its markers, and then
 * overwrites those fields in the copy. The search takes the first name that fits, as the filling
 * takes the first text that fits, so both lists must run from longest to shortest.
 */
#include "qartore/teletext/markers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string_view>

#include "qartore/teletext/page_numbers.hpp"

namespace qartore::teletext {

namespace {

// prepare_template_page compares against these spellings, so a name added here also needs a branch
// there, or its field is merely blanked.
constexpr std::array<std::string_view, 5> kBuiltInNames{"DATE", "TIME", "HHMM", "CH", "PN"};

// Indexed by Clock::weekday, hence Sunday first.
constexpr std::array<std::string_view, 7> kWeekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                    "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> kMonths{"January", "February", "March",     "April",   "May",      "June",
                                                   "July",    "August",   "September", "October", "November", "December"};

bool is_capital(std::uint8_t b) { return b >= 'A' && b <= 'Z'; }

// The marker whose underscore stands at `column`, if any; `names` longest first.
template <typename Names>
std::optional<TemplateMarker> marker_at(const PageRow& row, std::size_t column, const Names& names) {
  // The order decides the match. With CH2 before CH, "_CH2__" is a CH2 field six wide; the other
  // way round CH would match first, since '2' is no capital, and give a field of three.
  for (const auto& name : names) {
    const std::size_t end_of_name = column + 1 + name.size();
    // A name may end exactly at the row's edge: in a 40-column row "_TIME" fits at column 35 (35 +
    // 1 + 4 = 40) but not at 36.
    if (end_of_name > row.size()) continue;
    if (!std::equal(name.begin(), name.end(), row.begin() + static_cast<std::ptrdiff_t>(column + 1))) continue;
    if (end_of_name < row.size() && is_capital(row[end_of_name])) continue;
    // For "_TIME___" at column 10 the name ends at 15 and the padding at 18, so the width is 8.
    // The row is left 0 here and set by scan_markers.
    std::size_t end = end_of_name;
    while (end < row.size() && row[end] == '_') ++end;
    return TemplateMarker{std::string(name), 0, static_cast<std::uint32_t>(column),
                          static_cast<std::uint32_t>(end - column)};
  }
  return std::nullopt;
}

// The padding belongs to the field before it, so "_TIME_DATE" is one TIME field of six columns and
// DATE is not found; a second field needs an underscore of its own after some other byte, as in
// "_TIME _DATE".
template <typename Visit>
void scan_markers(const PageRecord& page, std::span<const std::string> names, Visit&& visit) {
  for (std::size_t r = 0; r < page.rows.size(); ++r) {
    const auto& row = page.rows[r];
    std::size_t c = 0;
    while (c < row.size()) {
      // Most rows hold no underscore at all: the carousel counts every
      // page's markers whenever it lists its slots.
      const void* underscore = std::memchr(row.data() + c, '_', row.size() - c);
      if (underscore == nullptr) break;
      c = static_cast<std::size_t>(static_cast<const std::uint8_t*>(underscore) - row.data());
      auto marker = marker_at(row, c, names);
      if (!marker) {
        // Moves one column only, because the next underscore may begin a field: "__TIME" is a TIME
        // field starting at its second underscore.
        ++c;
        continue;
      }
      marker->row = static_cast<std::uint32_t>(r);
      // The width is at least one, so the scan moves on, and it resumes behind the padding. It is
      // read before the marker is moved into the visitor.
      c += marker->width;
      visit(std::move(*marker));
    }
  }
}

struct Clock {
  std::chrono::year_month_day date;
  unsigned weekday = 0;  // 0 is Sunday
  unsigned hours = 0, minutes = 0, seconds = 0;
};

// Splits the count without leap seconds or a time zone. For 90061 it gives day 1, Friday 2 January
// 1970, and 01:01:01.
Clock clock_of(std::uint64_t seconds) {
  using namespace std::chrono;
  const auto days = seconds / 86400;
  const sys_days day{std::chrono::days{static_cast<std::int64_t>(days)}};
  Clock c;
  c.date = year_month_day{day};
  c.weekday = weekday{day}.c_encoding();
  c.hours = static_cast<unsigned>((seconds % 86400) / 3600);
  c.minutes = static_cast<unsigned>((seconds % 3600) / 60);
  c.seconds = static_cast<unsigned>(seconds % 60);
  return c;
}

// The forms are 8, 7, 5 and 4 characters long, so a field six wide shows "01:01" with one blank
// after it. TIME and HHMM both come here, and only their width decides the form.
std::string time_text(const Clock& c, std::size_t width) {
  const std::array<std::string, 4> forms{
      fmt::format("{:02}:{:02}:{:02}", c.hours, c.minutes, c.seconds),
      fmt::format("{:02}{:02}:{:02}", c.hours, c.minutes, c.seconds),
      fmt::format("{:02}:{:02}", c.hours, c.minutes),
      fmt::format("{:02}{:02}", c.hours, c.minutes),
  };
  return fitting_owned(forms, width).value_or("");
}

// For 2 January 1970 the forms are 22, 17, 9, 6 and 5 characters long. A field eight wide gets "02
// Jan", and the narrowest DATE field, "_DATE" with five columns, still holds "02Jan".
std::string date_text(const Clock& c, std::size_t width) {
  const auto weekday = kWeekdays[c.weekday];
  // chrono months count from 1, the table from 0.
  const auto month = kMonths[static_cast<unsigned>(c.date.month()) - 1];
  const auto day = static_cast<unsigned>(c.date.day());
  const int year = static_cast<int>(c.date.year());
  const std::array<std::string, 5> forms{
      fmt::format("{}, {} {} {}", weekday, day, month, year),
      fmt::format("{}, {} {}", weekday, day, month),
      fmt::format("{}{:02} {}", weekday.substr(0, 3), day, month.substr(0, 3)),
      fmt::format("{:02} {}", day, month.substr(0, 3)),
      fmt::format("{:02}{}", day, month.substr(0, 3)),
  };
  return fitting_owned(forms, width).value_or("");
}

// Code 0x801 gives "801" in the bare three-column "_PN" and "P801" in a wider field.
std::string page_number_text(std::uint16_t code, std::size_t width) {
  if (width < 3) return "";
  const auto digits = page_code_digits(code);
  return width == 3 ? digits : "P" + digits;
}

}  // namespace

core::DebugRepr debug_repr(const TemplateMarker& m) {
  return core::DebugRepr::record("TemplateMarker",
                                 {core::debug_field("name", m.name), core::debug_field("row", m.row),
                                  core::debug_field("column", m.column), core::debug_field("width", m.width)});
}

std::vector<std::string> marker_names(const TeletextManifest& manifest) {
  std::vector<std::string> names(kBuiltInNames.begin(), kBuiltInNames.end());
  for (const auto& [name, node] : manifest.templates) names.push_back(name);
  // Puts the names in the order marker_at relies on.
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The caller's names must already be longest first, as marker_names returns them; they are not
// sorted here.
std::vector<TemplateMarker> template_markers(const PageRecord& page, std::span<const std::string> names) {
  std::vector<TemplateMarker> markers;
  scan_markers(page, names, [&](TemplateMarker&& m) { markers.push_back(std::move(m)); });
  return markers;
}

std::vector<TemplateMarker> template_markers(const PageRecord& page, const TeletextManifest& manifest) {
  return template_markers(page, marker_names(manifest));
}

// Runs the same scan as template_markers, so with the same names the count equals the length of
// that list.
std::size_t count_markers(const PageRecord& page, std::span<const std::string> names) {
  std::size_t count = 0;
  scan_markers(page, names, [&](TemplateMarker&&) { ++count; });
  return count;
}

PreparedPage prepare_template_page(const PageRecord& page, const TeletextManifest& manifest, std::uint64_t seconds,
                                   std::span<const std::string> channel_names) {
  // The markers are found before anything is filled in, so an underscore in a channel name cannot
  // be taken for a field.
  PreparedPage prepared{page, template_markers(page, manifest)};
  const Clock clock = clock_of(seconds);
  for (const auto& marker : prepared.markers) {
    // Stays empty for template names and for values with no form that fits; the field is then only
    // blanked.
    std::string text;
    if (marker.name == "TIME" || marker.name == "HHMM") {
      text = time_text(clock, marker.width);
    } else if (marker.name == "DATE") {
      text = date_text(clock, marker.width);
    } else if (marker.name == "CH") {
      text = fitting_owned(channel_names, marker.width).value_or("");
    } else if (marker.name == "PN") {
      // A page without a code shows as "000".
      text = page_number_text(page.code.value_or(0), marker.width);
    }
    auto& row = prepared.page.rows[marker.row];
    const auto begin = row.begin() + marker.column;
    // Blanking the whole width first removes the name and underscores that a shorter text would
    // leave showing.
    std::fill(begin, begin + marker.width, ' ');
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), marker.width), begin);
  }
  return prepared;
}

// Takes the first that fits, not the longest, so the order of the candidates matters. Sizes are
// bytes, and prepare_template_page writes one byte per column.
std::optional<std::string> fitting_owned(std::span<const std::string> candidates, std::size_t width) {
  for (const auto& candidate : candidates) {
    if (candidate.size() <= width) return candidate;
  }
  return std::nullopt;
}

}  // namespace qartore::teletext
