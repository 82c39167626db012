/*
 * Prepares teletext pages with the game's channel names and stamps the shared header row onto page
 * records. The header keeps its markers as plain text here, and nothing in this code fills them
 * in.
 */
#include "qarto/teletext/page.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "qarto/teletext/teletext.hpp"

namespace qarto::teletext {

namespace {

// A hex escape runs on through every hex digit, so the character after each one must not be a
// digit or a letter from A to F.
constexpr std::string_view kStandardHeader = "        \x05QARTO\x07 _PN _DATE____  \x03_TIME___";
static_assert(kStandardHeader.size() == qartore::teletext::kColumns);

}  // namespace

qartore::teletext::PreparedPage prepare_template_page(const qartore::teletext::PageRecord& page,
                                                      const qartore::teletext::TeletextManifest& manifest,
                                                      std::uint64_t seconds) {
  // Built on the first call and kept, because the engine takes strings while the constants are
  // views.
  static const std::vector<std::string> channels(kChannelNames.begin(), kChannelNames.end());
  return qartore::teletext::prepare_template_page(page, manifest, seconds, channels);
}

void set_standard_header(qartore::teletext::PageRecord& page) {
  std::copy(kStandardHeader.begin(), kStandardHeader.end(), page.rows[qartore::teletext::kHeaderRow].begin());
}

}  // namespace qarto::teletext
