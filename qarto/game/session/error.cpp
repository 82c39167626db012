/*
 * Wraps scene failures as runtime errors and turns a session error into text: message() passes on
 * the carried error's own words, while debug() goes through debug_repr, which puts the name of the
 * alternative held, Asset or Runtime, around the inner error's representation.
 */
#include "qarto/game/session/error.hpp"

namespace qarto::game::session {

GameSessionError GameSessionError::scene(qartore::scene::SceneError error) {
  return runtime(qartore::scene::RuntimeError{qartore::scene::RuntimeError::Scene{std::move(error)}});
}

std::string GameSessionError::message() const {
  if (const auto* asset = std::get_if<Asset>(&value)) return asset->error.message();
  return std::get<Runtime>(value).error.message();
}

std::string GameSessionError::debug() const { return debug_repr(*this).compact(); }

qartore::core::DebugRepr debug_repr(const GameSessionError& error) {
  if (const auto* asset = std::get_if<GameSessionError::Asset>(&error.value)) {
    return qartore::core::DebugRepr::tuple("Asset", {debug_repr(asset->error)});
  }
  return qartore::core::DebugRepr::tuple("Runtime", {debug_repr(std::get<GameSessionError::Runtime>(error.value).error)});
}

}  // namespace qarto::game::session
