// What the audio system reports: its error and the status of what plays.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "qartore/assets/path.hpp"

namespace qarto::audio {

struct AudioError {
  struct Asset {
    qartore::assets::AssetError error;
    friend bool operator==(const Asset&, const Asset&) = default;
  };
  struct DeviceUnavailable {
    friend bool operator==(const DeviceUnavailable&, const DeviceUnavailable&) = default;
  };
  struct DecodeFailed {
    std::string text;
    friend bool operator==(const DecodeFailed&, const DecodeFailed&) = default;
  };

  std::variant<Asset, DeviceUnavailable, DecodeFailed> value;

  // "asset error: Missing(\"audio/x.ogg\")", "audio device unavailable",
  // "audio decode failed: not Ogg Vorbis data".
  std::string message() const;
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  friend bool operator==(const AudioError&, const AudioError&) = default;
};

// One playing sound as `status` reports it.
struct PlayingAudio {
  std::string path;
  bool paused = false;
  friend bool operator==(const PlayingAudio&, const PlayingAudio&) = default;
};

struct AudioStatus {
  std::optional<PlayingAudio> music;
  std::vector<PlayingAudio> effects;  // in play order
  std::size_t effect_count = 0;
  friend bool operator==(const AudioStatus&, const AudioStatus&) = default;
};

}  // namespace qarto::audio
