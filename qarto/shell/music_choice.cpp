// What the shell plays: the track the page stack asks for, its playback rate
// on the fast-forward page, and pausing it under the pause page.
#include <algorithm>
#include <array>

#include "qarto/scene/page.hpp"
#include "qarto/shell/director.hpp"
#include "qarto/shell/music.hpp"
#include "qartore/assets/path.hpp"
#include "qartore/core/overloaded.hpp"
#include "qartore/core/white_space.hpp"
#include "qartore/perf/perf.hpp"

namespace qarto::shell {

std::optional<std::string_view> Director::desired_music() const {
  for (auto page = stack.rbegin(); page != stack.rend(); ++page) {
    const PageReads* reads = page_reads(*page);
    if (!reads) continue;
    // The track is read in place: a view of the node's own text.
    if (reads->own_music) {
      return qartore::core::trim_white_space(scene.node(*page)->attr_str(qarto::scene::attr_page_music(), ""));
    }

    bool hosts_playing = false;
    for (const NodeId host : page_hosts(*page)) {
      const auto entry = hosts.find(host);
      if (entry == hosts.end() || entry->second.muted || entry->second.warm > 0.0f) continue;
      hosts_playing = true;
      const HostEntry& hosted = entry->second;
      if (hosted.looked_at) {
        if (hosted.page_music) return *hosted.page_music;
      } else if (auto music = hosted.mode->page_music()) {
        // A game not yet looked at is asked; its answer is kept for the view.
        unseen_page_music = std::move(*music);
        return unseen_page_music;
      }
      if (entry->second.music) return *entry->second.music;
    }
    // A page whose games play decides, even for silence.
    if (hosts_playing) return std::nullopt;
  }
  return std::nullopt;
}

float Director::audio_playback_rate(float now) const {
  if (!page_is(top_page(), pages::fastforward)) return 1.0f;
  static constexpr std::array<float, 5> rates{2.0f, 4.0f, 4.0f, 4.0f, 4.0f};
  return rates[fast_forward_step(now - page_entered_at)];
}

void Director::music_phase(ShellContext& context) {
  const auto scope = qartore::perf::scope("advance.music");
  if (music_held) return;
  context.audio.set_playback_rate(audio_playback_rate(context.times.now));
  context.audio.prune_finished();
  const std::optional<std::string_view> desired = desired_music();
  if (refused_music != desired) refused_music.reset();
  std::visit(qartore::core::Overloaded{
                 [](const music::action::Keep&) {},
                 [&](const music::action::Stop&) {
                   context.audio.stop_music();
                   current_music.reset();
                 },
                 [&](const music::action::Play& play) {
                   if (refused_music == play.path) return;
                   context.audio.stop_music();
                   current_music.reset();
                   // While the device waits the track would be refused unread,
                   // so it is not asked for; it is, once the device is back.
                   if (context.audio.device_waiting()) return;
                   const auto path = qartore::assets::AssetPath::make(play.path);
                   if (!path) {
                     refused_music = play.path;
                     return;
                   }
                   const auto played = context.audio.play_music(context.assets, *path);
                   if (played) {
                     current_music = play.path;
                   } else if (!played.error().is<qarto::audio::AudioError::DeviceUnavailable>()) {
                     refused_music = play.path;
                   }
                 },
             },
             music::music_action(current_music, desired));
  const bool paused = std::any_of(stack.begin(), stack.end(), [&](NodeId page) { return page_is(page, pages::paused); });
  if (paused) {
    context.audio.pause_music();
  } else {
    context.audio.resume_music();
  }
}

}  // namespace qarto::shell
