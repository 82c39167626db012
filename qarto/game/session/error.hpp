// The error of building or running a game session: the session file or its
// document could not be read (`Asset`), or the scene refused something while
// the session was built or run (`Runtime`, with scene and command errors
// inside). The shell shows its debug text, "Asset(...)" or "Runtime(...)".
#pragma once

#include <string>
#include <variant>

#include "qartore/assets/path.hpp"
#include "qartore/core/debug.hpp"
#include "qartore/scene/drain.hpp"
#include "qartore/scene/scene_error.hpp"

namespace qarto::game::session {

struct GameSessionError {
  struct Asset {
    qartore::assets::AssetError error;
    friend bool operator==(const Asset&, const Asset&) = default;
  };
  struct Runtime {
    qartore::scene::RuntimeError error;
    friend bool operator==(const Runtime&, const Runtime&) = default;
  };

  std::variant<Asset, Runtime> value;

  static GameSessionError asset(qartore::assets::AssetError error) { return {Asset{std::move(error)}}; }
  static GameSessionError runtime(qartore::scene::RuntimeError error) { return {Runtime{std::move(error)}}; }
  // A scene failure met while building or running, carried as the runtime's.
  static GameSessionError scene(qartore::scene::SceneError error);

  // The carried error's own text.
  std::string message() const;
  // Asset(NotFound { path: "game/x.json" }), Runtime(Scene(...)).
  std::string debug() const;
  friend bool operator==(const GameSessionError&, const GameSessionError&) = default;
};

qartore::core::DebugRepr debug_repr(const GameSessionError& error);

}  // namespace qarto::game::session
