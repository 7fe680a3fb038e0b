/*
 * Checks that message boxes go to the installed service: a fake that records them and gives a
 * preset answer, or the default one that SetMessageBoxes(nullptr) selects, which writes to stderr
 * under SDL's offscreen driver. The service is global, so the first two tests put the old one
 * back; the death test changes it only in its child process.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/encoding.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fatal.h"
#include "platform/message_box.h"

TEST(MessageBox, FakeRecordsCaptionTextAndFlags) {
  plat::fake::FakeMessageBoxes fake;
  plat::MessageBoxService& old = plat::MessageBoxes();
  plat::SetMessageBoxes(&fake);
  EXPECT_EQ(plat::ShowMessageBox("text", "SYSTEM", plat::kMbOk), plat::kIdOk);
  EXPECT_EQ(plat::ShowMessageBox("q", "cap", plat::kMbYesNo | plat::kMbIconQuestion), plat::kIdYes);
  // Until this is set, the fake answers a yes/no box with yes.
  fake.answer = plat::kIdNo;
  EXPECT_EQ(plat::ShowMessageBox("q", "cap", plat::kMbYesNo), plat::kIdNo);
  ASSERT_EQ(fake.boxes.size(), 3u);
  EXPECT_EQ(fake.boxes[0].text, "text");
  EXPECT_EQ(fake.boxes[0].caption, "SYSTEM");
  EXPECT_EQ(fake.boxes[1].flags, plat::kMbYesNo | plat::kMbIconQuestion);
  plat::SetMessageBoxes(&old);
}

TEST(MessageBox, HeadlessBoxGoesToStderrAndAnswersAtOnce) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  plat::MessageBoxService& old = plat::MessageBoxes();
  plat::SetMessageBoxes(nullptr);
  testing::internal::CaptureStderr();
  int r = plat::ShowMessageBox(plat::ToCp932("音が鳴りません").c_str(), "MESSAGE", plat::kMbYesNo);
  std::string err = testing::internal::GetCapturedStderr();
  plat::SetMessageBoxes(&old);
  EXPECT_EQ(r, plat::kIdYes);
  EXPECT_NE(err.find("MESSAGE"), std::string::npos);
  EXPECT_NE(err.find("音が鳴りません"), std::string::npos);
}

TEST(FatalDeathTest, OutOfMemoryShowsTheBoxAndExitsWithZero) {
  // The threadsafe style starts the test program anew for the child, so it does not fork in the
  // middle of running threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        plat::SetMessageBoxes(nullptr);
        plat::SetAppCaption(plat::ToCp932("青嵐譚～セイランタン").c_str());
        plat::FatalOutOfMemory();
      },
      testing::ExitedWithCode(0), "青嵐譚～セイランタン.*メモリ確保に失敗しました");
}
