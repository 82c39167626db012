// What the teletext fuzz targets check of every page a reader gives: it
// decodes with and without reveal, presents, draws into an 80 by 25 buffer at
// two flash phases, and its live fields fill without leaving their row.
#pragma once

#include "fuzz/fuzz_check.hpp"
#include "qartore/teletext/markers.hpp"
#include "qartore/teletext/page_numbers.hpp"
#include "qartore/teletext/page_render.hpp"
#include "qartore/teletext/service.hpp"

namespace fuzz {

inline void check_pages(const qartore::teletext::TeletextService& service) {
  namespace teletext = qartore::teletext;
  const std::vector<std::string> channels{"QARTO", "QART", "QAR"};
  const teletext::TeletextManifest manifest;
  for (const auto& page : service.pages) {
    for (const bool reveal : {false, true}) {
      const auto buffer = teletext::render_page(page, reveal, reveal ? 0.6F : 0.0F);
      check(buffer.width() == 80 && buffer.height() == 25, "a page draws 80 by 25 cells");
      for (const auto& link : teletext::page_number_links(page, reveal)) {
        check(link.x >= 0 && link.x < 80 && link.y >= 1 && link.y <= 23, "a link lies on the page");
      }
    }
    auto prepared = teletext::prepare_template_page(page, manifest, 1796565909, channels);
    for (const auto& marker : prepared.markers) {
      check(marker.column + marker.width <= 40 && marker.row < 25, "a marker stays in its row");
    }
    teletext::apply_decoder_header(prepared.page, page.code.value_or(0));
    (void)teletext::patch_page_input_header(prepared.page, "8a");
  }
}

}  // namespace fuzz
