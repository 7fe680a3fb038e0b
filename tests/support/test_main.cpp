// Every test runs on the fake platform: the virtual clock and recorded boxes,
// so nothing waits on real time and no box ever blocks.
#include <gtest/gtest.h>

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
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new FakePlatform);
  return RUN_ALL_TESTS();
}
