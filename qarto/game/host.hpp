// `game.host`: a node of a shell page that runs a game where it stands. It
// only carries attributes: which session file to run and how the shell
// treats that game.
#pragma once

#include <string>
#include <vector>

#include "qartore/attributes/ids.hpp"
#include "qartore/attributes/spec.hpp"
#include "qartore/scene/node.hpp"

namespace qarto::game {

qartore::attributes::NodeTypeId host_type();           // game.host
qartore::attributes::AttributeId attr_host_session();      // host.session
qartore::attributes::AttributeId attr_host_controllers();  // host.controllers
qartore::attributes::AttributeId attr_host_loop();         // host.loop
qartore::attributes::AttributeId attr_host_muted();        // host.muted
qartore::attributes::AttributeId attr_host_warm();         // host.warm
qartore::attributes::AttributeId attr_host_prewarm();      // host.prewarm

// The six declarations, in document order.
std::vector<qartore::attributes::AttributeSpec> host_attributes();

// What one host node asks for.
struct HostConfig {
  // The session file's asset path; "" when unset.
  std::string session;
  // `host.controllers` is exactly "human".
  bool humans = false;
  bool looping = false;
  bool muted = false;
  // Seconds, at least 0; only a float value counts.
  float warm = 0.0f;
  bool prewarm = false;
  friend bool operator==(const HostConfig&, const HostConfig&) = default;
};

// The node's configuration; a value that is missing or of another kind gives
// the field's fallback. The caller makes sure the node is a `game.host`.
HostConfig host_config(const qartore::scene::SceneNode& node);

}  // namespace qarto::game
