// The T42 and raw-page readers over any bytes: each refuses with its text or
// gives pages that decode, present and draw; what they give writes as TTI
// and reads back equal.
#include "fuzz/fuzz_check.hpp"
#include "fuzz/teletext_pages.hpp"
#include "qartore/teletext/t42.hpp"
#include "qartore/teletext/tti.hpp"

namespace teletext = qartore::teletext;

namespace {

void check_service(const std::expected<teletext::TeletextService, teletext::ServiceError>& service) {
  if (!service) {
    fuzz::check(!service.error().message().empty(), "a refusal has a text");
    return;
  }
  fuzz::check(!service->pages.empty(), "a service has pages");
  fuzz::check_pages(*service);
  for (const auto& page : service->pages) {
    for (const auto& row : page.rows) {
      for (const auto b : row) fuzz::check(b < 0x80, "page bytes are seven-bit");
    }
  }
  const auto written = teletext::write_tti(*service);
  // A raw page has no number to write.
  fuzz::check(written.has_value() == service->pages.front().code.has_value(), "a decoded service with page numbers writes as TTI");
  if (!written) return;
  const auto& text = *written;
  const auto back = teletext::parse_tti(text);
  fuzz::check(back.has_value(), "a decoded service writes as TTI that reads back", text);
  fuzz::check(back->pages.size() == service->pages.size(), "every page reads back", text);
  for (std::size_t i = 0; i < back->pages.size(); ++i) {
    fuzz::check(back->pages[i].rows == service->pages[i].rows, "rows read back equal", text);
    fuzz::check(back->pages[i].code == service->pages[i].code, "codes read back equal", text);
    fuzz::check(back->pages[i].subpage == service->pages[i].subpage, "subpages read back equal", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  check_service(teletext::parse_t42(bytes));
  check_service(teletext::parse_raw_page(bytes));
  return 0;
}
