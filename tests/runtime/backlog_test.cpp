// The backlog: 51 entries, the speaker name handed back, the save comment,
// showing an entry, and the backlog view.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"
#include "tests/engine/sound/fixtures.h"
#include "tests/runtime/message_fixture.h"

namespace {

// The tests push messages into the window with AddMessage or SetBacklogEntry and read them back by
// age, index 0 being the newest. The same entries are then followed into the live save comment,
// the layout made by ShowBacklogEntry, the scrolling view and voice playback. Start runs before
// each test body, so the window, the game screen and the save record are there to be inspected.
// The view tests also watch the input areas and submenu modes, which opening takes over and
// closing gives back.
class ChoiceTextLink : public ScenarioLink {
 public:
  // Only number 7 yields visible text, so "SEL:" in a layout proves that this number was asked
  // for. The others give an empty string, not null.
  const char* SystemText(int n) override { return n == 7 ? "SEL:" : ""; }
};

class BacklogTest : public MessageTest {
 protected:
  void SetUp() override {
    MessageTest::SetUp();
    Start();
  }
  // Reads the live save record, not the window, so the tests see what AddMessage itself wrote
  // there.
  std::string Comment() const { return parts_->saves->live.saveComment; }
};

TEST_F(BacklogTest, KeepsTheLast51Messages) {
  // 52 messages for 51 places: index 0 is t52, index 50 is 52 - 50 = t2, and t1 has dropped out.
  for (int i = 1; i <= 52; ++i) {
    const std::string t = std::string("t") + std::to_string(i);
    Window().AddMessage((std::string("v") + std::to_string(i)).c_str(), nullptr, t.c_str(), nullptr);
  }
  EXPECT_STREQ(Window().BacklogText(0), "t52");
  EXPECT_STREQ(Window().BacklogText(50), "t2");
  EXPECT_STREQ(Window().BacklogVoice(50), "v2");
  EXPECT_EQ(Window().BacklogName(0), nullptr);
  Window().ClearBacklog();
  EXPECT_EQ(Window().BacklogText(0), nullptr);
  // Index 0 is within range, but after the clear it holds nothing, which also gives -1.
  EXPECT_EQ(Window().ShowBacklogEntry(0), -1);
}

// The name returned to the caller and the name stored in the entry differ: text opening with a
// full-width parenthesis returns an empty name, while the entry keeps "A".
TEST_F(BacklogTest, AThoughtHasNoSpeakerForTheCaller) {
  String name;
  Window().AddMessage(nullptr, "A", Sj("（考え）").c_str(), &name);
  EXPECT_STREQ(name.Data(), "");
  EXPECT_STREQ(Window().BacklogName(0), "A");
  Window().AddMessage(nullptr, "A", Sj("「声」").c_str(), &name);
  EXPECT_STREQ(name.Data(), "A");
  Window().SetBacklogEntry(nullptr, Sj("選択").c_str(), "line");
  EXPECT_STREQ(Window().BacklogName(0), Sj("選択").c_str());
  EXPECT_STREQ(Window().BacklogText(0), "line");
}

TEST_F(BacklogTest, SaveComment) {
  const std::string box_text =
      Sj("長すぎます。不正終了を発生させる危険があるので、セーブコメントを保存せずに無視します：");
  // 399 bytes of text after a one-byte name is still accepted whole. One byte more, below, leaves
  // only the name in the comment and raises a message box.
  Window().AddMessage(nullptr, "N", std::string(399, 'x').c_str(), nullptr);
  EXPECT_EQ(Comment(), std::string("N") + std::string(399, 'x'));
  EXPECT_TRUE(boxes_.boxes.empty());

  const std::string long_text(400, 'y');
  Window().AddMessage(nullptr, "N", long_text.c_str(), nullptr);
  EXPECT_EQ(Comment(), "N");
  ASSERT_EQ(boxes_.boxes.size(), 1u);
  EXPECT_EQ(boxes_.boxes[0].caption, Sj("そるべ５"));
  EXPECT_EQ(boxes_.boxes[0].text, box_text + long_text);
  EXPECT_EQ(std::string(Window().BacklogText(0)), long_text);  // kept whole

  // A narration is cut on a character boundary; the record after it stays.
  parts_->saves->live.vmInstruction = 12345;
  // Each あ takes two bytes in Shift-JIS, so this is 700 bytes. The cut keeps 232 characters, 464
  // bytes; with a one-byte "a" in front it keeps 1 + 464 = 465, so no character is split.
  std::string narration;
  for (int i = 0; i < 350; ++i) narration += Sj("あ");
  Window().AddMessage(nullptr, nullptr, narration.c_str(), nullptr);
  EXPECT_EQ(Comment(), narration.substr(0, 464));
  Window().AddMessage(nullptr, nullptr, ("a" + narration).c_str(), nullptr);
  EXPECT_EQ(Comment(), ("a" + narration).substr(0, 465));
  EXPECT_EQ(parts_->saves->live.vmInstruction, 12345);
}

TEST_F(BacklogTest, ShowingEntries) {
  // 51 is the first index past the end, since the entries run from 0 to 50.
  EXPECT_EQ(Window().ShowBacklogEntry(51), -1);
  EXPECT_EQ(Window().ShowBacklogEntry(-1), -1);
  Window().AddMessage(nullptr, nullptr, Sj("あい").c_str(), nullptr);
  ASSERT_EQ(Window().ShowBacklogEntry(0), 1);
  // A name without a text lays nothing out, so nothing of the one before
  // it is drawn.
  Window().AddMessage("voice", "Nemo", nullptr, nullptr);
  EXPECT_EQ(Window().ShowBacklogEntry(0), 1);
  Window().SetTextRect(nullptr);
  EXPECT_EQ(Window().DrawText(Target(), 0, 0), 0);
  // Drawing an empty layout must not report the end of a message to the game screen either.
  EXPECT_TRUE(Game()->modes.empty());

  // A picked choice: the system text, then the line, without the name's block.
  ChoiceTextLink link;
  SetScenarioLink(&link);
  Window().AddMessage(nullptr, nullptr, "x", nullptr);
  Window().SetBacklogEntry(nullptr, Sj("選択").c_str(), "ab");
  ASSERT_EQ(Window().ShowBacklogEntry(0), 1);
  std::string laid;
  // The line records form a chain that ends at null or at the first record not marked valid.
  for (GlyphLineRecord* r = Window().FirstLine(); r && r->valid; r = r->next) laid += r->text;
  EXPECT_EQ(laid, "SEL:ab");
  EXPECT_EQ(Window().FirstGlyph()->y, 4);
}

TEST_F(BacklogTest, TheViewScrollsAndDrawsFourRows) {
  const std::string a = Sj("あ");
  // The fifth of six messages is entry 1 by age: 6 - 1 - 4 = 1.
  for (int i = 0; i < 6; ++i) {
    if (i == 4) {
      Window().AddMessage("voiceonly", nullptr, nullptr, nullptr);  // entry 1: no text
    } else {
      Window().AddMessage(nullptr, nullptr, a.c_str(), nullptr);
    }
  }
  Window().OpenBacklogView();
  EXPECT_EQ(Window().ViewEntryCount(), 6);
  EXPECT_EQ(Game()->submenu_modes, std::vector<int>{11});
  for (int id : {55, 56, 57, 58, 60, 61, 62, 63, 64}) EXPECT_EQ(parts_->input.Area(id)->enabled, 1);
  EXPECT_EQ(parts_->input.Area(64)->x, 914);

  // Clearing to black first lets a nonzero pixel stand for drawn text.
  Target()->FillRect(0, nullptr);
  Window().DrawBacklogPage();
  // Rows at 570, 410, 250 and 90, the text 34 below; entry 1 has no text.
  const int tops[] = {570, 410, 250, 90};
  for (int row = 0; row < 4; ++row) {
    const bool drawn = row != 1;
    EXPECT_EQ(PixelAt(Target(), 10 + 5, tops[row] + 34 + 5) != 0, drawn) << row;
  }
  // Only the newest entry reports its end.
  EXPECT_EQ(Game()->modes, std::vector<int>{14});

  // Five calls but only two steps: with six entries and four rows the furthest position is 6 - 4 =
  // 2.
  for (int i = 0; i < 5; ++i) Window().ScrollBacklogBack();
  EXPECT_EQ(Window().ViewPosition(), 2);

  Window().CloseBacklogView();
  // Closing puts the text rectangle back to the message's place, and the submenu goes from mode 11
  // to mode 1.
  EXPECT_EQ(Window().TextRect().top, 620);
  EXPECT_EQ(Game()->submenu_modes, (std::vector<int>{11, 1}));
  EXPECT_EQ(Game()->submenu_areas, 1);
  EXPECT_EQ(parts_->input.Area(55)->enabled, 0);
}

// Four entries just fill the four rows, so the furthest position is 4 - 4 = 0.
TEST_F(BacklogTest, FourEntriesDoNotScroll) {
  for (int i = 0; i < 4; ++i) Window().AddMessage(nullptr, nullptr, "x", nullptr);
  Window().OpenBacklogView();
  Window().ScrollBacklogBack();
  EXPECT_EQ(Window().ViewPosition(), 0);
}

TEST_F(BacklogTest, ClosingTheViewGivesAnOpenChoiceItsAreasBack) {
  Window().AddMessage(nullptr, nullptr, "x", nullptr);
  const Rect rect{0, 0, 800, 60};
  parts_->choice.Open(Target(), &rect, 2);
  parts_->choice.SetLine(0, "one");
  parts_->choice.SetLine(1, "two");
  Window().OpenBacklogView();
  EXPECT_EQ(parts_->input.Area(29)->enabled, 0);
  Window().CloseBacklogView();
  EXPECT_EQ(parts_->input.Area(29)->enabled, 1);
  // The area that comes back spans the whole line, y 377 and height 139, where opening a choice
  // sets the smaller 377 + 25 and 90.
  EXPECT_EQ(parts_->input.Area(30)->y, 377);
  EXPECT_EQ(parts_->input.Area(30)->height, 139);
}

TEST_F(BacklogTest, VoicesReplayFromTheBacklogAndItsView) {
  // Both fakes live on this test's stack, so the sound must be shut down and the two backends
  // unset before the function ends.
  plat::fake::FakeSound sound;
  plat::fake::FakeMultimediaTimers timers;
  plat::SetSoundBackend(&sound);
  plat::SetMultimediaTimers(&timers);
  std::filesystem::create_directories(dir_.File("voice"));
  dir_.Write("voice/w1.wav", sound_fixtures::Wav16(sound_fixtures::Ramp(4410, 1)));
  SystemBlock& block = parts_->system.block;
  block.masterVolume = block.voiceVolume = 100;
  app_->BindRecords(&block, &parts_->saves->live);
  app_->OpenVoicePack();
  // The voiced message goes in first, so it becomes entry 1 and the voiceless one entry 0.
  Window().AddMessage("w1", nullptr, "a", nullptr);
  Window().AddMessage(nullptr, nullptr, "b", nullptr);
  Window().PlayBacklogVoice(0);  // no voice
  EXPECT_EQ(app_->IsVoicePlaying(), 0);
  Window().PlayBacklogVoice(51);
  EXPECT_EQ(app_->IsVoicePlaying(), 0);
  Window().PlayBacklogVoice(1);
  EXPECT_EQ(app_->IsVoicePlaying(), 1);
  // Stopped here so that the next playing check can only be met by the view's own call.
  app_->StopVoice();
  Window().OpenBacklogView();
  Window().PlayBacklogRowVoice(61);  // the row above the bottom one
  EXPECT_EQ(app_->IsVoicePlaying(), 1);
  app_->StopVoice();
  app_->Sound().Shutdown();
  plat::SetMultimediaTimers(nullptr);
  plat::SetSoundBackend(nullptr);
}

}  // namespace
