// The world's timing settings, read from its `world.node` at the start of
// every advance: how long one fixed step is, how fast world time runs, and how
// much frame time one advance may catch up before the rest is dropped.
#pragma once

#include <cmath>
#include <expected>

#include "qartore/core/ids.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/graph.hpp"

namespace qarto::simulation {

struct WorldConfig {
  float fixed_step = 1.0f / 60.0f;  // seconds, at least 0.001
  float time_scale = 1.0f;          // at least 0
  float max_catch_up = 0.25f;       // seconds, at least 0.001

  // "world.fixed_step", "world.time_scale", "world.max_catch_up": a Float as
  // it is, an Int as its number, anything else the default; then clamped, NaN
  // becoming the lower limit. A missing world node is the scene's
  // missing-node error.
  static std::expected<WorldConfig, qartore::scene::RuntimeError> read(const qartore::scene::Scene& scene,
                                                                      qartore::core::NodeId world);
  friend constexpr bool operator==(const WorldConfig&, const WorldConfig&) = default;
};

// `value`, or `lower` when it is below it or not a number: a stored setting
// read back never leaves its range.
inline float at_least(float value, float lower) { return std::isnan(value) || value < lower ? lower : value; }

}  // namespace qarto::simulation
