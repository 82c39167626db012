// The TTI reader over any text: it refuses with one of its texts, or gives a
// service that writes back to the very same text; every page decodes,
// presents and draws, with its live fields filled; a changed page writes
// fresh lines that read back to the same rows, links and numbers.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/teletext_pages.hpp"
#include "qartore/teletext/tti.hpp"

namespace teletext = qartore::teletext;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = fuzz::as_text(data, size);
  auto service = teletext::parse_tti(text);
  if (!service) {
    fuzz::check(!service.error().message().empty(), "a refusal has a text");
    return 0;
  }
  const auto written = teletext::write_tti(*service);
  fuzz::check(written.has_value(), "a service read writes", written ? "" : written.error().message());
  fuzz::check(*written == text, "an unchanged service writes back byte for byte", *written);
  fuzz::check_pages(*service);

  // Change every record and read it back.
  for (auto& page : service->pages) {
    page.rows[1][0] = 0x01;
    page.rows[24][39] = '_';
    if (page.subpage) page.subpage = static_cast<std::uint16_t>(*page.subpage + 1);
    if (page.links) page.links->at(5) = 0x1FF;
  }
  const auto rewritten = teletext::write_tti(*service);
  fuzz::check(rewritten.has_value(), "a changed service writes", rewritten ? "" : rewritten.error().message());
  const auto& changed = *rewritten;
  const auto back = teletext::parse_tti(changed);
  fuzz::check(back.has_value(), "a written service reads back", changed);
  fuzz::check(back->pages.size() == service->pages.size(), "every page reads back", changed);
  for (std::size_t i = 0; i < back->pages.size(); ++i) {
    const auto& a = back->pages[i];
    const auto& b = service->pages[i];
    fuzz::check(a.rows == b.rows && a.code == b.code && a.subpage == b.subpage && a.links == b.links &&
                    a.subcode == b.subcode,
                "a changed page reads back equal", changed);
  }
  return 0;
}
