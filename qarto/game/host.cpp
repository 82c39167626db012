/*
 * Declares the attributes of a host node and reads them back into a plain struct. Both sides use
 * the same id functions, and the fallbacks in the reader repeat the declared defaults, so a
 * changed default has to be changed in both places.
 */
#include "qarto/game/host.hpp"

#include <array>
#include <cmath>
#include <string_view>

namespace qarto::game {

namespace {

using qartore::attributes::AttributeId;
namespace spec = qartore::attributes::spec;

constexpr std::array<std::string_view, 2> controller_choices = {"ai", "human"};

// The node's value of `id`, when it holds a `T`.
template <typename T>
std::optional<T> value_of(const qartore::scene::SceneNode& node, const AttributeId& id) {
  // Kinds are not converted: a value of another kind counts as missing, and the caller's fallback
  // applies. The result is a copy, so it outlives the local `value`.
  auto value = node.get_attribute(id);
  if (!value) return std::nullopt;
  if (const T* held = value->get_if<T>()) return *held;
  return std::nullopt;
}

}  // namespace

qartore::attributes::NodeTypeId host_type() { return qartore::attributes::NodeTypeId("game.host"); }
AttributeId attr_host_session() { return AttributeId("host.session"); }
AttributeId attr_host_controllers() { return AttributeId("host.controllers"); }
AttributeId attr_host_loop() { return AttributeId("host.loop"); }
AttributeId attr_host_muted() { return AttributeId("host.muted"); }
AttributeId attr_host_warm() { return AttributeId("host.warm"); }
AttributeId attr_host_prewarm() { return AttributeId("host.prewarm"); }

std::vector<qartore::attributes::AttributeSpec> host_attributes() {
  return {
      spec::string_attr(attr_host_session(), "session", ""),
      spec::string_choice_attr(attr_host_controllers(), "controllers", "ai", controller_choices),
      spec::bool_attr(attr_host_loop(), "loop", false),
      spec::bool_attr(attr_host_muted(), "muted", false),
      spec::float_attr(attr_host_warm(), "warm", 0.0f),
      spec::bool_attr(attr_host_prewarm(), "prewarm", false),
  };
}

HostConfig host_config(const qartore::scene::SceneNode& node) {
  HostConfig config;
  config.session = value_of<std::string>(node, attr_host_session()).value_or("");
  // An empty optional never equals "human", so a missing value means no human players.
  config.humans = value_of<std::string>(node, attr_host_controllers()) == "human";
  config.looping = value_of<bool>(node, attr_host_loop()).value_or(false);
  config.muted = value_of<bool>(node, attr_host_muted()).value_or(false);
  const float warm = value_of<float>(node, attr_host_warm()).value_or(0.0f);
  // NaN fails every ordering test, so `warm < 0.0f` alone would let it through.
  config.warm = std::isnan(warm) || warm < 0.0f ? 0.0f : warm;
  config.prewarm = value_of<bool>(node, attr_host_prewarm()).value_or(false);
  return config;
}

}  // namespace qarto::game
