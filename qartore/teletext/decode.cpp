/*
 * Turns raw teletext rows into cells with colours, characters, mosaics and flags. Each row is read
 * from left to right with a fresh state that control codes change, some for their own cell and
 * some only from the next one. The page pass then fills the row under a double-height row from the
 * upper one and finally blanks concealed cells unless they are to be revealed.
 */
#include "qartore/teletext/decode.hpp"

namespace qartore::teletext {

namespace {

// Set-at attributes.
constexpr std::uint8_t kSteady = 0x09;
constexpr std::uint8_t kNormalSize = 0x0C;
constexpr std::uint8_t kConceal = 0x18;
constexpr std::uint8_t kContiguous = 0x19;
constexpr std::uint8_t kSeparated = 0x1A;
constexpr std::uint8_t kBlackBackground = 0x1C;
constexpr std::uint8_t kNewBackground = 0x1D;
constexpr std::uint8_t kHold = 0x1E;
// Set-after attributes.
constexpr std::uint8_t kFlash = 0x08;
constexpr std::uint8_t kDoubleHeight = 0x0D;
constexpr std::uint8_t kRelease = 0x1F;

// The separated flag is stored with the shape, so a held mosaic keeps the look it had when it was
// received.
struct HeldMosaic {
  std::uint8_t sextants = 0;
  bool separated = false;
};

// The defaults are the state at the start of each row, white on black; nothing carries over from
// the row above.
struct RowState {
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
  bool mosaic = false;
  bool separated = false;
  bool hold = false;
  HeldMosaic held;
  bool flash = false;
  bool conceal = false;
  bool double_height = false;

  DecodedCell cell() const {
    DecodedCell c;
    c.foreground = foreground;
    c.background = background;
    c.flash = flash;
    c.concealed = conceal;
    c.size = double_height ? CharSize::UpperHalf : CharSize::Normal;
    return c;
  }
  void set_mosaic_mode(bool on) {
    // Only a real change of mode clears the held mosaic; a second mosaic colour code leaves it in
    // place.
    if (mosaic != on) held = {};
    mosaic = on;
  }
  void set_double_height(bool on) {
    if (double_height != on) held = {};
    double_height = on;
  }
};

std::uint8_t sextants_of(std::uint8_t byte) {
  // Bit 5 only marks a byte as a mosaic, so it is dropped and bit 6 moves into its place. 0x61
  // becomes 0x01 | 0x20 = 0x21.
  return static_cast<std::uint8_t>((byte & 0x1F) | ((byte & 0x40) >> 1));
}

// The receiver writes header columns 0 to 7 itself (the wanted page, the
// digits being typed) and shows them in plain ASCII: "P8__" reads as typed,
// not with the English set's "#" for the underscore. They are not the
// broadcast's, so a control code there changes nothing after them.
constexpr std::size_t kReceiverColumns = 8;

// Decodes one row; returns whether it holds double-height characters.
// Its first `receiver_columns` columns show their bytes as ASCII, a control
// code as a plain space, and set no state.
bool decode_row(const PageRow& bytes, DecodedRow& out, bool double_height_allowed, std::size_t receiver_columns) {
  RowState s;
  bool has_double = false;
  for (std::size_t col = 0; col < bytes.size(); ++col) {
    // Drops the top bit, the parity bit in teletext transmission, leaving a 7-bit code.
    const std::uint8_t b = bytes[col] & 0x7F;
    if (col < receiver_columns) {
      out[col] = DecodedCell{};
      out[col].character = b < 0x20 ? U' ' : b < 0x7F ? static_cast<char32_t>(b) : english_g0(b);
      continue;
    }
    if (b >= 0x20) {
      DecodedCell cell = s.cell();
      // In mosaic mode the bytes 0x40 to 0x5F have bit 5 clear and still show as characters.
      if (s.mosaic && (b & 0x20) != 0) {
        cell.mosaic = true;
        cell.sextants = sextants_of(b);
        cell.separated = s.separated;
        s.held = {cell.sextants, cell.separated};
      } else {
        cell.character = english_g0(b);
      }
      has_double = has_double || cell.size == CharSize::UpperHalf;
      out[col] = cell;
      continue;
    }

    // These codes act before the cell is built, so the control's own cell already shows them.
    // After a red colour code, the new-background cell itself is red.
    switch (b) {
      case kSteady: s.flash = false; break;
      case kNormalSize: s.set_double_height(false); break;
      case kConceal: s.conceal = true; break;
      case kContiguous: s.separated = false; break;
      case kSeparated: s.separated = true; break;
      case kBlackBackground: s.background = 0; break;
      case kNewBackground: s.background = s.foreground; break;
      case kHold: s.hold = true; break;
      default: break;
    }
    DecodedCell cell = s.cell();
    // A control code normally shows as a space; under hold it repeats the last mosaic, or an empty
    // one if none has come since the last reset.
    if (s.hold && s.mosaic) {
      cell.mosaic = true;
      cell.sextants = s.held.sextants;
      cell.separated = s.held.separated;
    }
    out[col] = cell;

    // These codes act after the cell is stored, so they show from the next column on. A colour
    // code also picks text or mosaic mode and ends concealment.
    if (b <= 0x07) {
      s.foreground = b;
      s.set_mosaic_mode(false);
      s.conceal = false;
    } else if (b >= 0x10 && b <= 0x17) {
      s.foreground = static_cast<std::uint8_t>(b - 0x10);
      s.set_mosaic_mode(true);
      s.conceal = false;
    } else if (b == kFlash) {
      s.flash = true;
    } else if (b == kDoubleHeight && double_height_allowed) {
      s.set_double_height(true);
    } else if (b == kRelease) {
      s.hold = false;
    }
  }
  return has_double;
}

}  // namespace

char32_t english_g0(std::uint8_t byte) {
  switch (byte) {
    case 0x23: return U'£';
    case 0x5B: return U'←';
    case 0x5C: return U'½';
    case 0x5D: return U'→';
    case 0x5E: return U'↑';
    case 0x5F: return U'#';
    case 0x60: return U'—';
    case 0x7B: return U'¼';
    case 0x7C: return U'‖';
    case 0x7D: return U'¾';
    case 0x7E: return U'÷';
    case 0x7F: return U'■';
    // Control codes and bytes from 0x80 up give a space.
    default: return byte >= 0x20 && byte < 0x7F ? static_cast<char32_t>(byte) : U' ';
  }
}

std::optional<std::uint8_t> english_g0_code(char32_t c) {
  // Searching upward makes a space return 0x20. "#" returns 0x5F, because 0x23 is the pound sign,
  // and a character outside the set, such as "_", returns none.
  for (std::uint8_t byte = 0x20; byte <= 0x7F; ++byte) {
    if (english_g0(byte) == c) return byte;
  }
  return std::nullopt;
}

DecodedPage decode_page(const PageRows& rows, bool reveal) {
  DecodedPage page;
  for (int r = 0; r < kRows; ++r) {
    // A double-height row also fills the row below it, so the last one allowed, 22, reaches row
    // 23. In other rows the double-height code has no effect.
    const bool allowed = r >= 1 && r <= 22;
    const bool has_double = decode_row(rows[r], page[r], allowed, r == kHeaderRow ? kReceiverColumns : 0);
    if (!has_double) continue;
    // The next row repeats the lower halves; elsewhere it keeps the colours
    // of the row above and shows nothing.
    const auto& upper = page[r];
    auto& lower = page[r + 1];
    for (int c = 0; c < kColumns; ++c) {
      if (upper[c].size == CharSize::UpperHalf) {
        lower[c] = upper[c];
        lower[c].size = CharSize::LowerHalf;
      } else {
        lower[c] = DecodedCell{};
        lower[c].foreground = upper[c].foreground;
        lower[c].background = upper[c].background;
      }
    }
    // Skips the row just filled, so its own bytes are never decoded. If row 5 is double height,
    // row 7 is decoded next.
    ++r;
  }
  // Runs after the lower halves are copied, so both halves of a concealed character are blanked.
  // Colours and the concealed flag stay.
  if (!reveal) {
    for (auto& row : page) {
      for (auto& cell : row) {
        if (!cell.concealed) continue;
        cell.character = U' ';
        cell.mosaic = false;
        cell.sextants = 0;
      }
    }
  }
  return page;
}

}  // namespace qartore::teletext
