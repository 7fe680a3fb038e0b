// Every test runs on the fake platform: the virtual clock and recorded boxes,
// so nothing waits on real time and no box ever blocks.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_message_box.h"
#include "platform/message_box.h"

namespace {

class FakePlatform : public ::testing::Environment {
 public:
  void SetUp() override {
    plat::SetClock(&clock_);
    plat::SetMessageBoxes(&boxes_);
  }
  void TearDown() override {
    plat::SetClock(nullptr);
    plat::SetMessageBoxes(nullptr);
  }

 private:
  plat::fake::FakeClock clock_;
  plat::fake::FakeMessageBoxes boxes_;
};

}  // namespace

int main(int argc, char** argv) {
  // Whatever SDL is reached runs headless, without sound hardware, and renders
  // in software: GL drivers are loaded and unloaded again, which the leak
  // checker cannot follow. A caller's own settings stay.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 0);
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FakePlatform);
  return RUN_ALL_TESTS();
}
