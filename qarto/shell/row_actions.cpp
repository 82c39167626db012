/*
 * Splits a menu action into a known prefix and its argument without touching shared state. An
 * action with another prefix gives none, so a caller can try one form after another.
 */
#include "qarto/shell/row_actions.hpp"

#include <charconv>

#include "qartore/core/white_space.hpp"

namespace qarto::shell {

std::optional<std::uint16_t> teletext_page_action(std::string_view action) {
  constexpr std::string_view prefix = "teletext.page:";
  if (!action.starts_with(prefix)) return std::nullopt;
  std::string_view digits = action.substr(prefix.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // from_chars would take a sign of its own; only digits may follow.
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return std::nullopt;
  std::uint16_t code = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, 16);
  // The whole rest must be read: "80G" stops at the G and "10000" does not fit 16 bits, so both
  // give none.
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return code;
}

std::optional<std::string_view> action_argument(std::string_view action, std::string_view prefix) {
  if (!action.starts_with(prefix)) return std::nullopt;
  return qartore::core::trim_white_space(action.substr(prefix.size()));
}

}  // namespace qarto::shell
