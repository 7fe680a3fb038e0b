// The program's screens' factory: the game screen on the long-lived objects,
// no object yet for the other numbers.
#include <gtest/gtest.h>

#include <memory>

#include "program/screen_factory.h"
#include "runtime/game_app.h"
#include "screens/game_screen.h"

namespace {

TEST(ProgramScreens, OnlyTheGameScreenHasAnObjectSoFar) {
  for (int id = 0; id < kScreenCount; ++id) {
    std::unique_ptr<Screen> s = MakeScreen(id);
    EXPECT_EQ(s != nullptr, id == kScreenGame) << id;
    if (s) {
      EXPECT_EQ(s->GetMode(), kModeNormal);
      EXPECT_EQ(s->GetHover(), -1);
    }
  }
}

}  // namespace
