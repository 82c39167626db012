/*
 * Looks up page records by walking the service in file order, so the first of several matching
 * records wins. The pointers returned lead into the service's own vector and go stale when it
 * reallocates.
 */
#include "qartore/teletext/service.hpp"

#include <algorithm>

namespace qartore::teletext {

PageRows blank_rows() {
  PageRows rows;
  for (auto& row : rows) row.fill(' ');
  return rows;
}

std::vector<std::uint16_t> page_codes(const TeletextService& service) {
  std::vector<std::uint16_t> codes;
  codes.reserve(service.pages.size());
  for (const auto& page : service.pages) {
    if (page.code) codes.push_back(*page.code);
  }
  // Sorting has to come first, since unique drops only neighbouring duplicates.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  return codes;
}

const PageRecord* find_page(const TeletextService& service, std::uint16_t code, std::uint16_t subpage) {
  for (const auto& page : service.pages) {
    // A record without a code matches no code, not even 0, because an empty optional never equals
    // a value.
    if (page.code == code && page.subpage.value_or(0) == subpage) return &page;
  }
  return nullptr;
}

const PageRecord* find_page_or_first(const TeletextService& service, std::uint16_t code, std::uint16_t subpage) {
  // With only subpages 1 and 2 present, asking for subpage 0 gives whichever stands first.
  if (const auto* exact = find_page(service, code, subpage)) return exact;
  for (const auto& page : service.pages) {
    if (page.code == code) return &page;
  }
  return nullptr;
}

bool has_page(const TeletextService& service, std::uint16_t code) {
  return std::any_of(service.pages.begin(), service.pages.end(), [&](const PageRecord& p) { return p.code == code; });
}

core::DebugRepr debug_repr(const ServiceError& error) {
  return core::DebugRepr::record("ServiceError", {core::debug_field("text", error.text)});
}

}  // namespace qartore::teletext
