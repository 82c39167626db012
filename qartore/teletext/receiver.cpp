/*
 * Sets up the receiver of one screen and turns remote keys into state changes. Hold and reveal
 * flip a flag, while a link key reads the record of the page shown and stores its target in
 * `requested`, leaving `page` as it is.
 */
#include "qartore/teletext/receiver.hpp"

namespace qartore::teletext {

ReceiverChip ReceiverChip::showing(std::uint16_t page, std::uint64_t now_seconds) {
  ReceiverChip chip;
  chip.header_time = now_seconds;
  // The seed has bits above the sixteen of a page code, so the state cannot start at zero, where a
  // xorshift would stay for good.
  chip.rng = kReceiverSeed ^ page;
  chip.page = page;
  return chip;
}

bool ReceiverChip::press_remote(const TeletextService& service, RemoteKey key) {
  switch (key) {
    case RemoteKey::Hold: hold = !hold; return true;
    case RemoteKey::Reveal: reveal = !reveal; return true;
    case RemoteKey::Green: return follow_fasttext(service, 1);
    case RemoteKey::Yellow: return follow_fasttext(service, 2);
    case RemoteKey::Cyan: return follow_fasttext(service, 3);
    case RemoteKey::FifthLink: return follow_fasttext(service, 4);
    case RemoteKey::Index: return follow_fasttext(service, 5);
    case RemoteKey::Red: break;
  }
  return follow_fasttext(service, 0);
}

bool ReceiverChip::follow_fasttext(const TeletextService& service, std::size_t index) {
  if (index > 5) index = 0;
  const auto* record = find_page_or_first(service, page, subpage);
  if (!record || !record->links) return false;
  const auto link = (*record->links)[index];
  if (link == 0) return false;
  requested = link;
  // The previous search's header and delay are dropped, so the new search starts without a wait.
  header.reset();
  header_timer = 0.0F;
  return true;
}

std::uint64_t xorshift64(std::uint64_t state) {
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  return state;
}

}  // namespace qartore::teletext
