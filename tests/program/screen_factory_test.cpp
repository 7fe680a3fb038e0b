// The program's screens' factory: which numbers get a screen object on the
// long-lived objects.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "program/screen_factory.h"
#include "runtime/game_app.h"
#include "screens/game_screen.h"

namespace {

TEST(ProgramScreens, TheBuiltScreensHaveObjects) {
  const std::set<int> built = {kScreenLogo, kScreenTitle, 4, 5, kScreenGame, 8, kScreenMusicRoom,
                              kScreenSaveLoad, kScreenMap};
  for (int id = 0; id < kScreenCount; ++id) {
    std::unique_ptr<Screen> s = MakeScreen(id);
    EXPECT_EQ(s != nullptr, built.count(id) == 1) << id;
    if (s && id == kScreenGame) {
      EXPECT_EQ(s->GetMode(), kModeNormal);
      EXPECT_EQ(s->GetHover(), -1);
    }
  }
}

}  // namespace
