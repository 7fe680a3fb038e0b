// The program's screens' factory: an object for each screen built so far,
// on the long-lived objects, none for the other numbers.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "program/screen_factory.h"
#include "runtime/game_app.h"
#include "screens/game_screen.h"

namespace {

TEST(ProgramScreens, TheBuiltScreensHaveObjects) {
  const std::set<int> built = {kScreenLogo,      kScreenTitle, kScreenFlowChart,  4,
                              5,                kScreenGame,  kScreenCgGallery,  8,
                              kScreenMusicRoom, kScreenConfig, kScreenSoundMixer, kScreenSaveLoad,
                              kScreenMap};
  for (int id = 0; id < kScreenCount; ++id) {
    std::unique_ptr<Screen> s = MakeScreen(id);
    EXPECT_EQ(s != nullptr, built.count(id) == 1) << id;
    if (s) EXPECT_EQ(s->GetHover(), -1) << id;
  }
  EXPECT_EQ(MakeScreen(kScreenGame)->GetMode(), kModeNormal);
}

}  // namespace
