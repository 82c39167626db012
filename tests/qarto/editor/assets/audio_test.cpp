// Auditioning the selected asset on SDL's dummy driver (a device that plays
// into nothing): what plays, what the status line says, and the volumes the
// host's settings give the music and the effects.
#include <gtest/gtest.h>

#include "qarto/editor/host/app.hpp"
#include "qartore/assets/file_store.hpp"
#include "tests/qarto/editor/app_fixture.hpp"
#include "tests/qartore/render/scoped_env.hpp"

namespace {

using namespace editor_app_test;
using qarto::editor::AssetPreview;

class EditorAudio : public ::testing::Test {
 protected:
  // The preview is set by hand to mark the asset as audio or not, and no file is read for it. A
  // path that does not exist can therefore be selected as audio too.
  void select(std::string asset, bool audio_preview) {
    app.selected_asset = std::move(asset);
    app.asset_preview = audio_preview ? AssetPreview{AssetPreview::Audio{}} : AssetPreview{AssetPreview::Text{12}};
  }

  // Declared before app so that the variable is set by the time the app is built. Members are
  // destroyed in reverse, so the app is also gone before the variable is restored.
  qartore::testing_env::ScopedEnv driver{"SDL_AUDIODRIVER", "dummy"};
  TestStore store;
  EditorApp app = load_editor(store);
  // Sounds are played from this store over the source tree's assets, while the app itself was
  // loaded from the in-memory store.
  qartore::assets::FileAssetStore game{QARTO_SOURCE_DIR "/assets"};
};

TEST_F(EditorAudio, PlaysOnlyAnAudioSelection) {
  // The last argument picks the channel: true plays the asset as music, false as an effect.
  app.play_selected_audio(game, true);
  EXPECT_EQ(app.status, "no asset selected");
  select("game/main.json", false);
  app.play_selected_audio(game, false);
  EXPECT_EQ(app.status, "selected asset is not audio");
  // Neither refused call may leave a player behind.
  EXPECT_FALSE(app.audio->music());
  EXPECT_TRUE(app.audio->effects().empty());

  select("audio/music/banjo.ogg", true);
  app.play_selected_audio(game, true);
  EXPECT_EQ(app.status, "playing music audio/music/banjo.ogg");
  select("audio/music/clucky-clucker.ogg", true);
  // There is one place for music, so a second piece takes over from the first, whereas effects
  // collect in a list.
  app.play_selected_audio(game, true);
  EXPECT_EQ(app.status, "playing music audio/music/clucky-clucker.ogg");
  ASSERT_TRUE(app.audio->music());
  EXPECT_EQ(app.audio->music()->path, "audio/music/clucky-clucker.ogg") << "the music was not replaced";

  select("audio/sfx/gulp.ogg", true);
  app.play_selected_audio(game, false);
  EXPECT_EQ(app.status, "playing sfx audio/sfx/gulp.ogg");
  EXPECT_EQ(app.audio->effects().size(), 1u);

  select("audio/sfx/none.ogg", true);
  app.play_selected_audio(game, false);
  // Just the start of the message is compared, since the rest is the store's own error text. The
  // failed effect must not be added, so the list stays at one.
  EXPECT_TRUE(app.status.starts_with("can't play sfx audio/sfx/none.ogg: asset error:")) << app.status;
  EXPECT_EQ(app.audio->effects().size(), 1u);
}

TEST_F(EditorAudio, MusicControlsAlwaysReport) {
  // The first round runs before any music was started, the second with banjo.ogg playing from the
  // end of the first. The status lines must be the same in both.
  for (int round = 0; round < 2; ++round) {
    app.pause_music();
    EXPECT_EQ(app.status, "paused music");
    app.resume_music();
    EXPECT_EQ(app.status, "resumed music");
    app.stop_music();
    EXPECT_EQ(app.status, "stopped music");
    EXPECT_FALSE(app.audio->music());
    select("audio/music/banjo.ogg", true);
    app.play_selected_audio(game, true);
  }
  // Stopping the music leaves the effects playing.
  select("audio/sfx/hiss.ogg", true);
  app.play_selected_audio(game, false);
  app.stop_music();
  EXPECT_EQ(app.audio->effects().size(), 1u);
}

TEST_F(EditorAudio, SettingsReachTheMusicAndEveryEffect) {
  select("audio/music/banjo.ogg", true);
  app.play_selected_audio(game, true);
  select("audio/sfx/gulp.ogg", true);
  app.play_selected_audio(game, false);
  select("audio/sfx/hiss.ogg", true);
  app.play_selected_audio(game, false);
  ASSERT_TRUE(app.audio->music());
  ASSERT_EQ(app.audio->effects().size(), 2u);

  app.apply_audio_settings({.master_volume = 0.5f, .music_volume = 0.6f, .sfx_volume = 0.8f, .muted = false});
  // Volumes multiply: music 0.5 × 0.6 = 0.3, an effect 0.5 × 0.8 = 0.4, and the hiss a tenth of
  // that, 0.04.
  EXPECT_FLOAT_EQ(app.audio->music()->player->volume(), 0.3f);
  EXPECT_FLOAT_EQ(app.audio->effects()[0].player->volume(), 0.4f);
  EXPECT_FLOAT_EQ(app.audio->effects()[1].player->volume(), 0.04f) << "the hiss plays at a tenth";
  // Muting sets the volume to zero but keeps the players, so the music can be heard again without
  // being restarted.
  app.apply_audio_settings({.master_volume = 0.5f, .music_volume = 0.6f, .sfx_volume = 0.8f, .muted = true});
  EXPECT_EQ(app.audio->music()->player->volume(), 0.0f);
  EXPECT_EQ(app.audio->effects()[1].player->volume(), 0.0f);
  EXPECT_TRUE(app.audio->music()) << "muting stopped the music";
  app.apply_audio_settings({.master_volume = 1.0f, .music_volume = 0.5f, .sfx_volume = 1.0f, .muted = false});
  // The volume is worked out afresh from the new settings, 1.0 × 0.5, and nothing of the muted
  // state remains.
  EXPECT_FLOAT_EQ(app.audio->music()->player->volume(), 0.5f);
}

}  // namespace
