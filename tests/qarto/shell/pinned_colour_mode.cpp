#include <gtest/gtest.h>

#include "qarto/render/resources.hpp"

namespace {

// The golden frames were drawn with sixteen-colour sprites. The resources
// otherwise take their mode from TERM, so a developer's xterm-256color would
// load other pictures and fail them; tests that want another mode say so.
class PinnedColourMode : public ::testing::Environment {
 public:
  void SetUp() override { qarto::render::resources()->set_color_mode(qartore::render::OutputColorMode::Ansi16); }
};

[[maybe_unused]] const ::testing::Environment* const pinned_colour_mode =
    ::testing::AddGlobalTestEnvironment(new PinnedColourMode);

}  // namespace
