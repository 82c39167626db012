// The attribute declarations of the world's node types: for each type the
// ids it carries with label, kind, default, editor hint and running-state
// flag, in the order its nodes store and documents write them. The defaults
// are the world's tuning values: a scene document that leaves an attribute
// out gets them. Running state (timers, accumulators, phases, provenance) is
// flagged so that it is never saved and a copied subtree starts it afresh.
//
//   shared lists     contact (21), lifecycle (5)
//   actor lists      body (33), food (37), snake (54), chick (33), chicken (40)
//   other lists      area (25), world (5), splash (4), spawner (7), road band (10)
//   added later      spawn provenance, the meal pair, the eating list
// Each builder returns a new list.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "qartore/attributes/spec.hpp"

namespace qarto::simulation {

using qartore::attributes::AttributeSpec;

// How a node takes part in physical contacts.
std::vector<AttributeSpec> contact_attributes();
// A node's timed life.
std::vector<AttributeSpec> lifecycle_attributes();

// Seven own specs, then the lifecycle and contact lists.
std::vector<AttributeSpec> body_attributes();
// The body list, then score, lightning, growth and spawn weight.
std::vector<AttributeSpec> food_attributes();
// 26 own specs, accessories, actor animation, lifecycle and contact lists;
// the contact shape is "snake", the category "body|snake", and snakes are solid.
std::vector<AttributeSpec> snake_attributes();
std::vector<AttributeSpec> chick_attributes();
std::vector<AttributeSpec> chicken_attributes();
// The contact list with shape "bounds", then the exit and marking specs.
std::vector<AttributeSpec> area_attributes();
std::vector<AttributeSpec> world_attributes();
// The splash's own four; registration appends the lifecycle list.
std::vector<AttributeSpec> splash_attributes();
std::vector<AttributeSpec> spawner_attributes();
std::vector<AttributeSpec> road_band_attributes();

// `spawn.source`: the decimal id of the spawner that made a node (running state).
AttributeSpec spawn_source_attribute();
// `food.growth` "meal length" and `sim.score` "meal score": what eating an
// actor is worth (food declares both itself, as "growth" and "score").
std::vector<AttributeSpec> meal_attributes();
// The seven eating specs with a type's own kind, diet and size rule.
std::vector<AttributeSpec> eating_attributes(std::string_view kind, std::span<const std::string_view> diet,
                                             std::string_view size_rule);

}  // namespace qarto::simulation
