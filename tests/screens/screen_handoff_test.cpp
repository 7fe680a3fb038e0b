// The game screen and the screens its submenu opens, all real: opening the
// configuration and the sound mixer from the game, the preview of the
// latest message, and the way back.
#include <gtest/gtest.h>

#include "platform/encoding.h"
#include "screens/config_screen.h"
#include "screens/sound_screen.h"
#include "tests/screens/game_fixture.h"

namespace {

class HandoffTest : public GameScreenTest {
 protected:
  void SetUp() override {
    GameScreenTest::SetUp();
    g_real_screen_ids.push_back(kScreenConfig);
    g_real_screen_ids.push_back(kScreenSoundMixer);
  }
  // Start-up, one message shown whole.
  void StartWithMessage() {
    Start();
    Settle();
    Settings().glyphDelayMs = 1;
    Script().steps = {ScriptedScenario::Message(plat::ToCp932("あいうえお"))};
    Script().Run(0);
    Frame();
    ASSERT_EQ(Typed(), 5);
  }
  void ClickSubmenu(int x) {
    PointAt(x + 10, 15);
    Frame();
    Press(1);
  }
  ConfigScreen& Config() { return *static_cast<ConfigScreen*>(app_->GetScreen(kScreenConfig)); }
};

TEST_F(HandoffTest, ConfigurationOpensFromTheGameAndGoesBack) {
  StartWithMessage();
  ClickSubmenu(755);
  ASSERT_EQ(app_->CurrentScreen(), kScreenConfig);
  EXPECT_EQ(Config().Phase(), ConfigScreen::kInteractive);
  Press(27);
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
  Settle();
  EXPECT_EQ(Game().Phase(), kPhaseRun);
}

TEST_F(HandoffTest, SoundMixerOpensFromTheGameAndGoesBack) {
  StartWithMessage();
  ClickSubmenu(830);
  ASSERT_EQ(app_->CurrentScreen(), kScreenSoundMixer);
  Press(2);
  EXPECT_EQ(app_->CurrentScreen(), kScreenGame);
  Settle();
  EXPECT_EQ(Game().Phase(), kPhaseRun);
}

TEST_F(HandoffTest, HoveringASpeedTypesThePreviewAtTheSpeedInForce) {
  StartWithMessage();
  ClickSubmenu(755);
  ASSERT_EQ(app_->CurrentScreen(), kScreenConfig);
  Settings().glyphDelayMs = 100;
  Settings().autoWaitUnits = 30;
  PointAt(405 + 10, 321 + 10);  // speed 10
  Frame();
  EXPECT_EQ(Config().PreviewState(), ConfigScreen::kPreviewTyping);
  std::vector<int> typed;
  for (int i = 0; i < 6; ++i) {
    clock_.Advance(100);
    Frame();
    typed.push_back(Typed());
  }
  // One character every 100 ms; the fifth ends the message and the
  // drawing is rewound for the next round.
  EXPECT_EQ(typed, (std::vector<int>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(Config().PreviewState(), ConfigScreen::kPreviewWaiting);
  // The auto wait (30 x 40 ms) after the end, then it starts again.
  clock_.Advance(1000);
  Frame();
  EXPECT_EQ(Config().PreviewState(), ConfigScreen::kPreviewWaiting);
  clock_.Advance(200);
  Frame();
  EXPECT_EQ(Config().PreviewState(), ConfigScreen::kPreviewTyping);
  clock_.Advance(100);
  Frame();
  EXPECT_EQ(Typed(), 1);
}

}  // namespace
