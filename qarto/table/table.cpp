/*
 * Registers the playing-card pieces with a scene registry in three steps: the engine's own table
 * types with the game's card options, then a portrait source node, then a court card overlay. Each
 * step stops at the first error and hands it back, so types registered before a failure are not
 * undone here.
 */
#include "qarto/table/table.hpp"

#include <array>
#include <string_view>
#include <vector>

#include "qarto/accessory/accessory.hpp"
#include "qarto/table/card.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/table/card.hpp"
#include "qartore/table/table.hpp"

namespace qarto::table {

namespace {

// The ranks the overlay's rank attribute accepts; its default, "queen", has to stay among them.
constexpr std::array<std::string_view, 2> court_ranks{"queen", "king"};

// Takes the list by value so that the accessory specs are appended to the function's own copy,
// after the specs given.
std::vector<qartore::attributes::AttributeSpec> with_accessories(std::vector<qartore::attributes::AttributeSpec> specs) {
  for (auto& spec : accessory::snake_accessory_attributes()) specs.push_back(std::move(spec));
  return specs;
}

}  // namespace

qartore::scene::SceneResult<void> register_table_types(qartore::scene::TypeRegistry& registry) {
  qartore::table::TableTypeOptions options;
  options.extra_card_attributes = accessory::snake_accessory_attributes();
  options.card_render = render_game_card;
  options.card_sync = sync_card_composite;
  if (auto done = qartore::table::register_table_types_with_options(registry, std::move(options)); !done) return done;

  // The portrait carries the same accessory attributes as the card above, besides its suit.
  auto portrait = qartore::scene::NodeTypeRegistration(court_portrait_type(), "court portrait source")
                      .with_attributes(with_accessories({qartore::table::card_suit_spec()}));
  portrait.render = render_court_portrait_source;
  portrait.render_boundary = true;
  portrait.default_sensitivity.beat = true;
  if (auto done = registry.register_type(std::move(portrait)); !done) return done;

  auto overlay = qartore::scene::NodeTypeRegistration(court_overlay_type(), "court card overlay")
                     .with_attributes({qartore::table::card_suit_spec(),
                                       qartore::attributes::spec::string_choice_attr(qartore::table::attr_card_rank(),
                                                                                     "rank", "queen", court_ranks)});
  overlay.render = render_court_overlay_node;
  return registry.register_type(std::move(overlay));
}

}  // namespace qarto::table
