// A session file read from any bytes: what reads has its required texts, and
// writes out as a document that reads back as the same record.
#include <string>

#include "fuzz/fuzz_check.hpp"
#include "qarto/game/session/asset.hpp"
#include "qartore/json/write.hpp"

using qarto::game::session::GameSessionAsset;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto asset = qarto::game::session::parse_game_session(fuzz::as_text(data, size));
  if (!asset) {
    fuzz::check(!asset.error().message().empty(), "a refusal says why");
    return 0;
  }
  const std::string written = qartore::json::write_pretty(qartore::json::write(*asset));
  auto again = qarto::game::session::parse_game_session(written);
  fuzz::check(again.has_value(), "a written session file reads back", written);
  fuzz::check(*again == *asset, "a written session file reads back unchanged", written);
  return 0;
}
