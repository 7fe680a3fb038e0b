// The movie player on real clips, with time on the virtual clock.
#include <cmath>
#include <limits>

#include "platform/window.h"
#include "tests/engine/movie/movie_fixture.h"

namespace movie_test {
namespace {

// Left, top, width and height: the movie covers columns 100 to 419 and rows 50 to 289.
const MovieArea kArea{100, 50, 320, 240};
constexpr int kInsideX = 260, kInsideY = 170;  // middle of kArea

// ---- Set-up and shutdown ---------------------------------------------------

TEST_F(MovieTest, InitTwiceKeepsTheGraphs) {
  EXPECT_EQ(player_->Init(window_), 0);
  // One graph for each of the ten slots. The second Init must return success without building them
  // again or beginning the movie service a second time.
  EXPECT_EQ(movies_.graphs_created, 10);
  EXPECT_EQ(player_->Init(window_), 0);
  EXPECT_EQ(movies_.graphs_created, 10);
  EXPECT_EQ(movies_.begins, 1);
  EXPECT_TRUE(player_->Initialised());
  for (int slot = 0; slot < MoviePlayer::kSlotCount; ++slot) EXPECT_TRUE(player_->HasGraph(slot));
}

TEST_F(MovieTest, FailedGraphLeavesThePlayerShutDown) {
  // The failure comes partway through building the ten graphs, so Init has to undo what it already
  // did: slot 0 has no graph afterwards and the service's begin is matched by one end.
  movies_.fail_graph_at = 4;
  EXPECT_EQ(player_->Init(window_), 1);
  EXPECT_FALSE(player_->Initialised());
  EXPECT_FALSE(player_->HasGraph(0));
  EXPECT_EQ(movies_.begins, 1);
  EXPECT_EQ(movies_.ends, 1);
  EXPECT_EQ(player_->Play(Clips::Get().five().c_str(), 0), plat::kMovieEFail);
  EXPECT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 3), plat::kMovieEFail);
  // Calls on a player that failed to start must stay harmless: playing returns an error and
  // polling reports nothing running.
  EXPECT_EQ(player_->PollEvents(), 0);
  EXPECT_EQ(player_->SetVolume(0, -1), 1);  // no started slot to refuse it
}

TEST_F(MovieTest, ServiceFailureIsReturnedAndNeverEnded) {
  // When begin itself fails there is nothing to end. Init passes the service's own code on, and
  // destroying the player must not send an end without a matching begin.
  movies_.begin_result = plat::kMovieEOutOfMemory;
  EXPECT_EQ(player_->Init(window_), plat::kMovieEOutOfMemory);
  EXPECT_FALSE(player_->Initialised());
  EXPECT_EQ(movies_.graphs_created, 0);
  player_.reset();
  EXPECT_EQ(movies_.ends, 0);
}

TEST_F(MovieTest, ShutdownRunsTwiceAndTheDestructorAgain) {
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  player_->Shutdown(1);
  player_->Shutdown(1);
  // The destructor shuts down as well, so this is the third shutdown. The counts below prove that
  // just the first one ended the service.
  player_.reset();
  EXPECT_EQ(movies_.begins, 1);
  EXPECT_EQ(movies_.ends, 1);
}

TEST_F(MovieTest, AfterShutdownPlayFailsUntilInitRunsAgain) {
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  player_->Shutdown(1);
  EXPECT_EQ(player_->PollEvents(), 0);
  EXPECT_EQ(player_->Play(Clips::Get().five().c_str(), 0), plat::kMovieEFail);
  EXPECT_TRUE(Near(ScreenAt(10, 10), kGame, 0));
  // Shutdown is not final: another Init makes the same player usable again.
  InitPlayer();
  EXPECT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  EXPECT_EQ(player_->PollEvents(), 1);
}

// ---- Full-area movies ------------------------------------------------------

TEST_F(MovieTest, FullAreaMovieShowsItsFramesAndEndsByItself) {
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  EXPECT_EQ(player_->MoviePlaying(), 1);
  EXPECT_TRUE(Near(ScreenAt(512, 384), kRed)) << std::hex << ScreenAt(512, 384);
  EXPECT_TRUE(plat::MovieHidesCursorAt(512, 384));
  // The window service asks the movies at every mouse move.
  ASSERT_NE(plat::CurrentCursorHider(), nullptr);
  EXPECT_TRUE(plat::CurrentCursorHider()(512, 384));

  // Times are counted from the start of the clip. Its five colours last about 200 ms each, so
  // every sample falls in the middle of a stretch, clear of the changes.
  const struct {
    uint32_t at_ms;
    uint32_t colour;
  } timeline[] = {{100, kRed}, {300, kGreen}, {500, kBlue}, {700, kYellow}, {900, kGrey}};
  uint32_t now = 0;
  for (const auto& step : timeline) {
    // AdvancePolling takes a step, not a point in time, so the time already passed is subtracted:
    // the second round advances 300 - 100 = 200 ms.
    EXPECT_EQ(AdvancePolling(step.at_ms - now), 1) << step.at_ms;
    now = step.at_ms;
    // Two opposite corners and the middle show that the picture is stretched over the whole
    // window.
    for (auto [x, y] : {std::pair{0, 0}, {1023, 767}, {512, 384}}) {
      EXPECT_TRUE(Near(ScreenAt(x, y), step.colour))
          << step.at_ms << " ms at " << x << "," << y << ": " << std::hex << ScreenAt(x, y);
    }
  }
  EXPECT_EQ(AdvancePolling(300), 0);  // the clip lasts about a second
  EXPECT_EQ(player_->MoviePlaying(), 0);
  // The end is noticed while polling, which also hides the movie and puts the game picture back
  // without a Stop from the caller.
  EXPECT_EQ(ScreenAt(512, 384), kGame);
  EXPECT_FALSE(plat::MovieHidesCursorAt(512, 384));
  EXPECT_EQ(player_->PollEvents(), 0);
}

TEST_F(MovieTest, NewFramesAndHidingPresentTheMovieArea) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 1), 0);
  // Counts presents of exactly the movie's rectangle, whose far edges are 420 and 290. Presents of
  // other rectangles are passed over.
  auto movie_presents = [&] {
    int n = 0;
    for (const plat::PixelRect& r : display_.presents) {
      n += r.left == 100 && r.top == 50 && r.right == 420 && r.bottom == 290;
    }
    return n;
  };
  const int at_start = movie_presents();
  EXPECT_GE(at_start, 1);
  AdvancePolling(500);
  const int later = movie_presents();
  EXPECT_GE(later, at_start + 2);  // red to green to blue at least
  player_->Stop(1);
  // Exactly one more: hiding presents the area once.
  EXPECT_EQ(movie_presents(), later + 1);  // shows the game picture again
}

TEST_F(MovieTest, SecondMovieWhileOneIsPlayingStopsTheFirstAndFails) {
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  AdvancePolling(100);
  // The second Play does not replace the first movie. It stops it, fails and starts nothing, so a
  // caller who wants the new clip has to call Play again.
  EXPECT_EQ(player_->Play(Clips::Get().green().c_str(), 0), plat::kMovieEFail);
  EXPECT_EQ(player_->MoviePlaying(), 0);
  EXPECT_EQ(player_->PollEvents(), 0);
  EXPECT_EQ(ScreenAt(512, 384), kGame);
  // The stopped movie does not come back by itself.
  EXPECT_EQ(AdvancePolling(2000), 0);
  EXPECT_EQ(ScreenAt(512, 384), kGame);
}

TEST_F(MovieTest, ClipWithoutSoundPlaysAndTakesAVolume) {
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().silent().c_str(), 0), 0);
  // Setting a volume succeeds even though a clip without sound has created no voice to apply it
  // to.
  EXPECT_EQ(player_->SetVolume(-500, -1), 1);
  EXPECT_TRUE(sound_.Voices().empty());
  EXPECT_EQ(AdvancePolling(300), 1);
  EXPECT_TRUE(Near(ScreenAt(5, 5), kGreen));
  EXPECT_EQ(AdvancePolling(900), 0);
}

// ---- Movies in an area, looping ---------------------------------------------

TEST_F(MovieTest, LoopingClipRestartsOverVirtualTime) {
  InitPlayer();
  // The loop flag belongs to the player and is set before the clip starts.
  player_->SetLoop(1);
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 3), 0);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kRed));
    EXPECT_EQ(AdvancePolling(300), 1);
    EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kGreen));
    EXPECT_EQ(AdvancePolling(600), 1);
    EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kGrey));
    // Past the end: PollEvents rewinds it, and it starts over from then.
    uint32_t waited = 0;
    // Steps of 10 ms find the moment the picture leaves grey. The 500 ms cap makes a clip that
    // never rewinds fail the test instead of hanging it.
    while (Near(ScreenAt(kInsideX, kInsideY), kGrey) && waited < 500) {
      EXPECT_EQ(AdvancePolling(10, 10), 1);
      waited += 10;
    }
    // Grey is first checked at 900 ms and the clip lasts about a second, so roughly 100 ms should
    // remain. The wide limits leave room for frame times and polling.
    EXPECT_GT(waited, 50u);
    EXPECT_LT(waited, 300u);
    // Rewinding must not use up the flag, or the next round would end the clip.
    EXPECT_EQ(player_->Loop(), 1);
  }
}

TEST_F(MovieTest, StopEndsALoopingClipAndClearsTheLoop) {
  InitPlayer();
  player_->SetLoop(1);
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 3), 0);
  EXPECT_EQ(AdvancePolling(400), 1);
  player_->Stop(3);
  // Stop clears the loop flag too, so a clip started later plays once unless SetLoop is called
  // again.
  EXPECT_EQ(player_->Loop(), 0);
  EXPECT_EQ(player_->PollEvents(), 0);
  EXPECT_EQ(ScreenAt(kInsideX, kInsideY), kGame);
  // Three seconds would be about three rounds, long enough for a forgotten rewind to show.
  EXPECT_EQ(AdvancePolling(3000), 0);
  EXPECT_EQ(ScreenAt(kInsideX, kInsideY), kGame);
}

TEST_F(MovieTest, WithoutTheLoopAClipInAnAreaEnds) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 5), 0);
  EXPECT_EQ(AdvancePolling(900), 1);
  EXPECT_EQ(AdvancePolling(400), 0);
  EXPECT_EQ(ScreenAt(kInsideX, kInsideY), kGame);
}

TEST_F(MovieTest, TheLastStartedWindowIsOnTop) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().green().c_str(), MovieArea{0, 0, 200, 200}, 2), 0);
  // Slot 1 is started after slot 2 and overlaps it from (100, 100) to (199, 199). Start order
  // decides who is on top, not the slot number.
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), MovieArea{100, 100, 200, 200}, 1), 0);
  const auto screen = Screen();
  EXPECT_TRUE(Near(At(screen, 50, 50), kGreen));
  EXPECT_TRUE(Near(At(screen, 150, 150), kRed));   // both: slot 1 came last
  EXPECT_TRUE(Near(At(screen, 250, 250), kRed));
  EXPECT_EQ(At(screen, 250, 50), kGame);
}

// ---- Pause, run and rate ------------------------------------------------------

TEST_F(MovieTest, PauseHoldsThePictureAndRunGoesOn) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 0), 0);
  AdvancePolling(100);
  player_->Pause(0);
  // The pause is twice as long as the clip. It still counts as playing and shows red, so movie
  // time stands still and does not run on behind a held picture.
  EXPECT_EQ(AdvancePolling(2000), 1);
  EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kRed));
  player_->Run(0);
  EXPECT_EQ(AdvancePolling(200), 1);  // 300 ms into the movie
  EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kGreen));
}

TEST_F(MovieTest, RateSpeedsThePicturesAndTheSound) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 4), 0);
  player_->SetRate(2.0, 4);
  // Movie time is clock time multiplied by the rate: 250 ms * 2 = 500 ms, where the clip is blue.
  EXPECT_EQ(AdvancePolling(250), 1);  // 500 ms into the movie
  EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kBlue));
  const auto voices = sound_.Voices();
  ASSERT_EQ(voices.size(), 1u);
  // The sound keeps up by raising the voice's frequency: 44100 * 2 = 88200.
  EXPECT_EQ(voices[0].frequency, 88200u);
  // 250 + 300 = 550 ms at double rate is 1100 ms of movie, past the end.
  EXPECT_EQ(AdvancePolling(300), 0);  // over after half a second
}

TEST_F(MovieTest, RateTooFastForTheSoundDevicePlaysSilentAndStillEnds) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 4), 0);
  player_->SetRate(3.0, 4);  // 132,300 Hz: beyond the device
  EXPECT_EQ(AdvancePolling(250), 1);  // 750 ms into the movie
  EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kYellow));
  const auto voices = sound_.Voices();
  ASSERT_EQ(voices.size(), 1u);
  // The voice is kept but not playing. The picture's timing must not depend on it, or the movie
  // would freeze here and never end.
  EXPECT_FALSE(voices[0].playing);
  EXPECT_EQ(AdvancePolling(150), 0);  // over after a third of a second
  // Back at an audible rate the sound comes back.
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 4), 0);
  player_->SetRate(3.0, 4);
  AdvancePolling(100);
  // 300 ms of movie have passed at the triple rate. Another 100 ms at normal rate reaches 400 ms,
  // still inside the clip, so its sound can be heard again.
  player_->SetRate(1.0, 4);
  EXPECT_EQ(AdvancePolling(100), 1);
  ASSERT_EQ(sound_.Voices().size(), 1u);
  EXPECT_TRUE(sound_.Voices()[0].playing);
  EXPECT_EQ(sound_.Voices()[0].frequency, 44100u);
}

TEST_F(MovieTest, WithoutASoundDeviceAMoviePlaysSilentAndEnds) {
  // Creating the sound device fails. That must not fail Init or Play: the movie runs on without
  // sound and a volume change still reports success.
  sound_.create_result = plat::kDsErrNoDriver;
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  EXPECT_EQ(player_->SetVolume(-500, -1), 1);
  EXPECT_EQ(AdvancePolling(500), 1);
  EXPECT_TRUE(Near(ScreenAt(512, 384), kBlue));
  EXPECT_EQ(AdvancePolling(900), 0);
  EXPECT_EQ(ScreenAt(512, 384), kGame);
}

TEST_F(MovieTest, RatesOfZeroOrBelowAreIgnored) {
  // NaN compares false with everything, so a guard written as rate <= 0 would let it through.
  for (double rate : {0.0, -1.0, -0.5, std::numeric_limits<double>::quiet_NaN()}) {
    SCOPED_TRACE(rate);
    MoviePlayer player;
    ASSERT_EQ(player.Init(window_), 0);
    ASSERT_EQ(player.PlayInRect(Clips::Get().five().c_str(), kArea, 4), 0);
    player.SetRate(rate, 4);
    clock_->Advance(250);
    player.PollEvents();
    // At the normal rate 250 ms is in the green stretch, and the frequency below is unchanged as
    // well.
    EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kGreen));
    const auto voices = sound_.Voices();
    ASSERT_EQ(voices.size(), 1u);
    EXPECT_EQ(voices[0].frequency, 44100u);
  }
}

// ---- Sound and volume -----------------------------------------------------------

TEST_F(MovieTest, SoundPlaysThroughTheSoundDevice) {
  InitPlayer();
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 0), 0);
  sound_.ClearCapture();
  AdvancePolling(500);
  std::vector<int16_t> heard = sound_.Captured();
  // 500 ms at 44100 Hz is 22050 frames, or 44100 samples for two channels.
  ASSERT_GE(heard.size(), size_t(44100));  // half a second of stereo frames
  int peak = 0;
  // The second half alone is measured, so the start of playback does not affect the peak.
  for (size_t i = heard.size() / 2; i < heard.size(); ++i) peak = std::max(peak, std::abs(int(heard[i])));
  EXPECT_GT(peak, 6000);  // the 8000 tone, give or take the codec
  EXPECT_LT(peak, 10000);

  player_->Stop(0);
  sound_.ClearCapture();
  AdvancePolling(200);
  heard = sound_.Captured();
  peak = 0;
  for (int16_t s : heard) peak = std::max(peak, std::abs(int(s)));
  EXPECT_EQ(peak, 0);
}

TEST_F(MovieTest, VolumeClamps) {
  InitPlayer();
  ASSERT_EQ(player_->Play(Clips::Get().five().c_str(), 0), 0);
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 3), 0);
  auto volumes = [&] {
    std::vector<int32_t> v;
    for (const auto& voice : sound_.Voices()) v.push_back(voice.volume);
    return v;
  };
  // Both voices start at full level. The helper lists them in the device's order, which here is
  // slot 0 and then slot 3.
  ASSERT_EQ(volumes(), (std::vector<int32_t>{0, 0}));

  // The rows build on each other: each expects the levels left by the rows before it. Valid levels
  // run from -10000 to 0 and slot -1 means all slots. A refused call returns 0 and must leave both
  // voices alone, with no clamping to the nearest limit.
  const struct {
    int32_t level;
    int slot;
    int result;
    std::vector<int32_t> after;  // slot 0's voice, slot 3's voice
  } cases[] = {
      {-500, -1, 1, {-500, -500}},
      {100, -1, 0, {-500, -500}},
      {1, 3, 0, {-500, -500}},
      {-10001, -1, 0, {-500, -500}},
      {-10000, 3, 1, {-500, -10000}},
      {-2000, 5, 1, {-500, -10000}},   // a slot without a movie: nothing to do
      {-2000, 10, 0, {-500, -10000}},  // no such slot
      {-2000, -2, 0, {-500, -10000}},
      {0, -1, 1, {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(player_->SetVolume(c.level, c.slot), c.result) << c.level << " on " << c.slot;
    EXPECT_EQ(volumes(), c.after) << c.level << " on " << c.slot;
  }
}

// ---- Slot numbers from the scenario ---------------------------------------------

TEST_F(MovieTest, SlotsOutsideZeroToNineAreRefused) {
  InitPlayer();
  // Slot numbers come from outside the player and must be checked before they index anything,
  // hence the far-off values beside the near misses.
  for (int slot : {-1, 10, 11, -100, 1 << 30}) {
    EXPECT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, slot), plat::kMovieEInvalidArg)
        << slot;
  }
  EXPECT_EQ(player_->MoviePlaying(), 0);
  EXPECT_EQ(ScreenAt(kInsideX, kInsideY), kGame);

  player_->SetLoop(1);
  // Slot 9 is the highest valid one. The calls below use bad numbers while it plays, so an effect
  // leaking onto a real movie would show.
  ASSERT_EQ(player_->PlayInRect(Clips::Get().five().c_str(), kArea, 9), 0);
  for (int slot : {-1, 10, -7, 99}) {
    player_->Stop(slot);
    player_->Pause(slot);
    player_->Run(slot);
    player_->SetRate(3.0, slot);
  }
  // A valid Stop clears the loop flag, so finding it still set shows that the bad slots were
  // turned away before that step.
  EXPECT_EQ(player_->Loop(), 1);
  EXPECT_EQ(player_->MoviePlaying(), 1);
  EXPECT_EQ(AdvancePolling(300), 1);
  // Had SetRate(3.0) reached the movie, 300 ms would be 900 ms of clip and the picture grey.
  EXPECT_TRUE(Near(ScreenAt(kInsideX, kInsideY), kGreen));  // normal speed
}

}  // namespace
}  // namespace movie_test
