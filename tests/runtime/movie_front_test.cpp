// The movie front end on the fake movie backend, whose graphs' calls are
// recorded, with clips made by libavcodec and played on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/disc.h"
#include "platform/files.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"
#include "tests/engine/movie/movie_fixture.h"

namespace {

namespace fs = std::filesystem;
using movie_test::Clips;

// One call of a graph: which graph (in the order they were made) and what.
struct Call {
  // Creation number of the graph, counted over the whole test and never restarted. It equals the
  // slot only until NextSet moves the base.
  int graph;
  std::string what;
};

// The fake backend's graphs, each call written down before it is passed on.
class RecordingMovies : public plat::MovieBackend {
 public:
  plat::MovieResult Begin() override { return inner.Begin(); }
  void End() override { inner.End(); }
  // Wraps each graph the fake makes. The index is taken only after a successful creation, so a
  // failure leaves no gap in the numbering that Of relies on; the caller then gets an empty
  // pointer and the fake's own result.
  plat::MovieResult CreateGraph(std::unique_ptr<plat::MovieGraph>* out) override {
    std::unique_ptr<plat::MovieGraph> graph;
    const plat::MovieResult r = inner.CreateGraph(&graph);
    if (plat::MovieFailed(r)) {
      out->reset();
      return r;
    }
    *out = std::make_unique<Graph>(this, made++, std::move(graph));
    return r;
  }

  // The calls of one slot of the current set of graphs.
  std::vector<std::string> Of(int slot) const {
    std::vector<std::string> v;
    for (const Call& c : calls) {
      // Slots are matched by creation order, so this holds as long as one set of graphs is made in
      // ascending slot order. With first at 10, slot 0 selects graph 10 and the calls of graph 0
      // drop out.
      if (c.graph == slot + first) v.push_back(c.what);
    }
    return v;
  }
  // Only calls of one kind ("RenderFile", "SetVolume", ...).
  std::vector<std::string> Of(int slot, const std::string& kind) const {
    std::vector<std::string> v;
    for (const std::string& w : Of(slot)) {
      // rfind from position 0 is a prefix test, so the arguments stay in the result: "SetVolume"
      // finds "SetVolume -500".
      if (w.rfind(kind, 0) == 0) v.push_back(w);
    }
    return v;
  }
  // Looks at all graphs ever made, whatever first is, in the order of the calls. This shows the
  // order of the attempts even when they fall on different graphs. The 11 characters cut off are
  // "RenderFile " with its space.
  std::vector<std::string> RenderedFiles() const {
    std::vector<std::string> v;
    for (const Call& c : calls) {
      if (c.what.rfind("RenderFile ", 0) == 0) v.push_back(c.what.substr(11));
    }
    return v;
  }
  // Graphs made from now on are slots 0..9.
  void NextSet() { first = made; }

  plat::fake::FakeMovies inner;
  std::vector<Call> calls;
  int made = 0;
  int first = 0;

 private:
  // Forwards every call to the fake graph but notes only those the tests compare. GetEvent and the
  // window setup calls pass unrecorded; otherwise polling and initialisation would fill the lists
  // that are compared whole. It keeps a plain pointer to its owner, so the backend has to outlive
  // its graphs.
  class Graph : public plat::MovieGraph {
   public:
    Graph(RecordingMovies* owner, int index, std::unique_ptr<plat::MovieGraph> inner)
        : owner_(owner), index_(index), inner_(std::move(inner)) {}
    plat::MovieResult RenderFile(const char* path) override {
      Note("RenderFile " + std::string(path));
      return inner_->RenderFile(path);
    }
    // The comma operator notes the call first and then returns the fake's result, so a call that
    // fails is recorded too.
    plat::MovieResult Run() override { return Note("Run"), inner_->Run(); }
    plat::MovieResult Pause() override { return Note("Pause"), inner_->Pause(); }
    plat::MovieResult Stop() override { return Note("Stop"), inner_->Stop(); }
    plat::MovieResult GetEvent(int32_t* code) override { return inner_->GetEvent(code); }
    plat::MovieResult SetOwner(plat::Window* w) override { return inner_->SetOwner(w); }
    plat::MovieResult SetWindowStyle(uint32_t s) override { return inner_->SetWindowStyle(s); }
    plat::MovieResult SetBackgroundPalette(bool on) override {
      return inner_->SetBackgroundPalette(on);
    }
    plat::MovieResult HideCursor(bool hide) override { return inner_->HideCursor(hide); }
    plat::MovieResult SetWindowPosition(int l, int t, int w, int h) override {
      Note("SetWindowPosition " + std::to_string(l) + " " + std::to_string(t) + " " +
           std::to_string(w) + " " + std::to_string(h));
      return inner_->SetWindowPosition(l, t, w, h);
    }
    plat::MovieResult SetMessageDrain(plat::Window* w) override {
      return inner_->SetMessageDrain(w);
    }
    plat::MovieResult SetFullScreenMode(bool on) override {
      Note(std::string("SetFullScreenMode ") + (on ? "1" : "0"));
      return inner_->SetFullScreenMode(on);
    }
    plat::MovieResult SetWindowForeground(bool f) override {
      return inner_->SetWindowForeground(f);
    }
    plat::MovieResult SetVisible(bool v) override { return inner_->SetVisible(v); }
    plat::MovieResult SetVolume(int32_t level) override {
      Note("SetVolume " + std::to_string(level));
      return inner_->SetVolume(level);
    }
    plat::MovieResult SetRate(double rate) override {
      // std::to_string writes six decimals, 2.5 as "2.500000", so expectations build their text
      // with the same function.
      Note("SetRate " + std::to_string(rate));
      return inner_->SetRate(rate);
    }
    plat::MovieResult Rewind() override { return Note("Rewind"), inner_->Rewind(); }

   private:
    void Note(const std::string& what) { owner_->calls.push_back({index_, what}); }
    RecordingMovies* owner_;
    int index_;
    std::unique_ptr<plat::MovieGraph> inner_;
  };
};

// Runs a real GameApp on fake display, sound and movie backends, with a temporary program folder
// holding one clip. The tests change system_ and live_ directly and watch the effect through the
// recorded calls and PollMovie.
class MovieFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tests advance time by hand, so the process clock has to be the fake one; the cast gives
    // null for any other clock and setup stops there.
    clock_ = dynamic_cast<plat::fake::FakeClock*>(&plat::Clock());
    ASSERT_NE(clock_, nullptr);
    old_folder_ = plat::ProgramFolder();
    plat::SetProgramFolder(dir_.Path());
    // Names a folder that is never created, so by default the search finds no disc, whatever the
    // environment held before.
    setenv(plat::kDataDiscVariable, (dir_.Path() + "no-disc").c_str(), 1);
    plat::SetDisplay(&display_);
    plat::SetSoundBackend(&sound_);
    plat::SetMovieBackend(&movies_);
    fs::create_directories(dir_.File("movie"));
    fs::copy_file(Clips::Get().five(), dir_.File("movie/five.mpg"));
    window_ = plat::OpenWindow("movie", 1024, 768);
    ASSERT_NE(window_, nullptr);
    system_.block.musicVolume = 90;
    app_ = std::make_unique<GameApp>();
    ASSERT_EQ(app_->Init(nullptr, nullptr, "", 1), 1);
    ASSERT_EQ(app_->InitDisplay(window_, 1024, 768), 1);
    // The app works on these records from here on: a volume or flag a test sets later takes effect
    // at the next movie call without binding again.
    app_->BindRecords(&system_.block, &live_);
    app_->InitMovie();
    ASSERT_TRUE(app_->Movies().Initialised());
  }
  // The app goes first, while its window and backends still exist. The backends are members of
  // this fixture, so the global pointers to them are cleared before the fixture is destroyed and
  // cannot dangle into the next test.
  void TearDown() override {
    app_.reset();
    plat::CloseWindow();
    plat::SetMovieBackend(nullptr);
    plat::SetSoundBackend(nullptr);
    plat::SetDisplay(nullptr);
    unsetenv(plat::kDataDiscVariable);
    plat::SetProgramFolder(old_folder_);
  }

  // Polls once a frame, as the game does, for ms virtual milliseconds.
  int PollFor(uint32_t ms) {
    // One poll before time moves, so PollFor(0) reports the present state. Only the last poll is
    // returned; 500 ms makes 25 further polls, and a value that is no multiple of 20 is rounded up
    // to the next frame.
    int playing = app_->PollMovie();
    for (uint32_t t = 0; t < ms; t += 20) {
      clock_->Advance(20);
      playing = app_->PollMovie();
    }
    return playing;
  }
  static std::vector<int32_t> RectOf(const GameState& s) {
    return {s.movieRect[0], s.movieRect[1], s.movieRect[2], s.movieRect[3]};
  }

  TempDir dir_;
  std::string old_folder_;
  plat::fake::FakeClock* clock_ = nullptr;
  plat::fake::FakeDisplay display_;
  plat::fake::FakeSound sound_;
  RecordingMovies movies_;
  plat::Window* window_ = nullptr;
  SystemData system_;
  // Zeroed, so movieName starts as an empty string.
  GameState live_{};
  std::unique_ptr<GameApp> app_;
};

using Calls = std::vector<std::string>;

TEST_F(MovieFrontTest, MoviesPlayAtTheMusicVolumeAlone) {
  const MovieArea a{0, 0, 320, 240}, b{320, 0, 320, 240};
  // Neither the master volume nor a mute flag applies.
  system_.block.masterVolume = 10;
  system_.block.masterMute = 1;
  system_.block.musicMute = 1;
  EXPECT_EQ(app_->PlayMovie("five.mpg", &a, 2), 0);
  EXPECT_EQ(app_->PlayMovie("five.mpg", &b, 5), 0);
  // Slot 2 has two entries because starting the movie in slot 5 sends the volume again to the one
  // already playing. Music volume 90 gives -500; a master volume of 10 or a mute would have
  // changed the level.
  EXPECT_EQ(movies_.Of(2, "SetVolume"), (Calls{"SetVolume -500", "SetVolume -500"}));
  EXPECT_EQ(movies_.Of(5, "SetVolume"), (Calls{"SetVolume -500"}));
  system_.block.musicVolume = 0;
  EXPECT_EQ(app_->PlayMovie("five.mpg", &a, 7), 0);
  // Starting slot 7 passes the new volume on to the older movies as well, hence the look at the
  // last entry of each slot. Volume 0 gives -9999.
  for (int slot : {2, 5, 7}) EXPECT_EQ(movies_.Of(slot, "SetVolume").back(), "SetVolume -9999");
  EXPECT_EQ(app_->PollMovie(), 1);
}

TEST_F(MovieFrontTest, WithGlobalFlagTenACutMovieIsOnlyRecorded) {
  system_.block.globalFlags[10] = 1;
  const MovieArea r{10, 20, 320, 240};
  EXPECT_EQ(app_->PlayCutMovie("five.mpg", &r, 1), 0);
  // No graph is touched, yet the call reports success and the name and rectangle below are stored
  // as if the movie had played.
  EXPECT_TRUE(movies_.calls.empty());
  EXPECT_EQ(app_->PollMovie(), 0);
  EXPECT_STREQ(live_.movieName, "five.mpg");
  EXPECT_EQ(RectOf(live_), (std::vector<int32_t>{10, 20, 320, 240}));
}

TEST_F(MovieFrontTest, ACutMovieWithoutARectangleCoversTheClientAreaOnce) {
  EXPECT_EQ(app_->PlayCutMovie("five.mpg", nullptr, 3), 0);
  EXPECT_EQ(RectOf(live_), (std::vector<int32_t>{0, 0, 1024, 768}));
  EXPECT_STREQ(live_.movieName, "five.mpg");
  EXPECT_EQ(movies_.Of(0, "RenderFile"), (Calls{"RenderFile " + dir_.Path() + "movie/five.mpg"}));
  EXPECT_EQ(movies_.Of(0, "SetWindowPosition"), (Calls{"SetWindowPosition 0 0 1024 768"}));
  EXPECT_EQ(movies_.Of(0, "SetFullScreenMode"), Calls{});
  // The requested slot 3 is ignored: without a rectangle the movie goes to slot 0.
  EXPECT_TRUE(movies_.Of(3).empty());
  EXPECT_EQ(app_->Movies().Loop(), 0);
  EXPECT_EQ(PollFor(500), 1);
  EXPECT_EQ(PollFor(1500), 0);  // a one-second clip, not looped
}

TEST_F(MovieFrontTest, ACutMovieInARectangleLoops) {
  const MovieArea r{10, 20, 320, 240};
  EXPECT_EQ(app_->PlayCutMovie("five.mpg", &r, 4), 0);
  EXPECT_EQ(movies_.Of(4, "SetWindowPosition"), (Calls{"SetWindowPosition 10 20 320 240"}));
  EXPECT_EQ(RectOf(live_), (std::vector<int32_t>{10, 20, 320, 240}));
  EXPECT_EQ(app_->Movies().Loop(), 1);
  // 2.5 seconds is past two ends of the one-second clip, so it can still be playing only if it was
  // rewound.
  EXPECT_EQ(PollFor(2500), 1);
  EXPECT_FALSE(movies_.Of(4, "Rewind").empty());
  // Stopping ends it, and PollMovie says so.
  app_->StopMovies(-1);
  EXPECT_EQ(app_->PollMovie(), 0);
  EXPECT_EQ(movies_.Of(4, "Stop"), Calls{"Stop"});
}

TEST_F(MovieFrontTest, ThePauseParityAlternatesAndCarriesOverToTheNextMovie) {
  ASSERT_EQ(app_->PlayMovie("five.mpg", nullptr, 0), 0);
  // The parity is the process's: start from an even count.
  if (GameApp::MoviePauseParity() == 1) app_->ToggleMoviePause();
  // Drops the calls made by starting the movie and by the possible extra toggle, leaving just the
  // three toggles to compare.
  movies_.calls.clear();
  for (int i = 0; i < 3; ++i) app_->ToggleMoviePause();
  EXPECT_EQ(movies_.Of(0), (Calls{"Pause", "Run", "Pause"}));
  EXPECT_EQ(GameApp::MoviePauseParity(), 1);
  // Only slot 0 pauses.
  const MovieArea r{0, 0, 64, 48};
  ASSERT_EQ(app_->PlayMovie("five.mpg", &r, 1), 0);
  movies_.calls.clear();
  app_->ToggleMoviePause();
  EXPECT_EQ(movies_.Of(1), Calls{});
  EXPECT_EQ(movies_.Of(0), Calls{"Run"});

  app_->StopMovies(-1);
  app_->CloseMovie(-1);
  // Has to come before InitMovie: first takes the count of graphs made so far, so the new graph
  // for slot 0 is the one Of(0) finds.
  movies_.NextSet();
  app_->InitMovie();
  ASSERT_EQ(app_->PlayMovie("five.mpg", nullptr, 0), 0);
  movies_.calls.clear();
  app_->ToggleMoviePause();
  // The toggle before the restart was the fourth and left the count even, so the fifth pauses.
  EXPECT_EQ(movies_.Of(0), Calls{"Pause"});
}

TEST_F(MovieFrontTest, AMissingMovieIsLookedForOnTheDiscThenFails) {
  const std::string disc = dir_.Path() + "disc";
  fs::create_directories(disc + "/setup/movie");
  // Without a disc there is one attempt.
  EXPECT_EQ(app_->PlayMovie("gone.mpg", nullptr, 0), plat::kMovieErrFileNotFound);
  EXPECT_EQ(movies_.RenderedFiles(), (Calls{dir_.Path() + "movie/gone.mpg"}));
  movies_.calls.clear();
  // Set after the app was initialised, which works because the disc is looked up when a movie is
  // played.
  setenv(plat::kDataDiscVariable, disc.c_str(), 1);
  const MovieArea r{0, 0, 64, 48};
  EXPECT_EQ(app_->PlayCutMovie("gone.mpg", &r, 2), plat::kMovieErrFileNotFound);
  // The program folder is tried first, then setup/movie on the disc; the error comes back only
  // after both fail.
  EXPECT_EQ(movies_.RenderedFiles(),
            (Calls{dir_.Path() + "movie/gone.mpg", disc + "/setup/movie/gone.mpg"}));
  EXPECT_EQ(app_->PollMovie(), 0);
  // The request is kept even though nothing plays.
  EXPECT_STREQ(live_.movieName, "gone.mpg");

  // On the disc it plays from there.
  fs::copy_file(Clips::Get().five(), disc + "/setup/movie/disc.mpg");
  movies_.calls.clear();
  EXPECT_EQ(app_->PlayMovie("disc.mpg", nullptr, 0), 0);
  EXPECT_EQ(movies_.RenderedFiles(),
            (Calls{dir_.Path() + "movie/disc.mpg", disc + "/setup/movie/disc.mpg"}));
  EXPECT_EQ(app_->PollMovie(), 1);
}

TEST_F(MovieFrontTest, BadSlotsRatesAndNamesAreRefused) {
  const MovieArea r{0, 0, 64, 48};
  EXPECT_EQ(app_->PlayMovie("five.mpg", &r, 10), plat::kMovieEInvalidArg);
  EXPECT_EQ(app_->PlayMovie("five.mpg", &r, -2), plat::kMovieEInvalidArg);
  EXPECT_EQ(app_->PollMovie(), 0);
  ASSERT_EQ(app_->PlayMovie("five.mpg", &r, 1), 0);
  app_->SetMovieRate(1, 0);
  app_->SetMovieRate(1, -5);
  EXPECT_EQ(movies_.Of(1, "SetRate"), Calls{});
  // Rates are in tenths: 25 plays at 2.5 times the speed. Zero and negative rates above never
  // reach the graph.
  app_->SetMovieRate(1, 25);
  EXPECT_EQ(movies_.Of(1, "SetRate"), Calls{"SetRate " + std::to_string(2.5)});
  app_->SetMovieRate(10, 10);  // no such slot

  // Names from scripts and saves may not leave the movie folder, and a
  // refused one is not kept.
  std::snprintf(live_.movieName, sizeof live_.movieName, "kept.mpg");
  movies_.calls.clear();
  const std::string long_name(300, 'm');
  // A parent path, a subfolder, a drive prefix and a name of 300 characters. Both ways of playing
  // must refuse each one before any RenderFile call.
  for (const char* name : {"../movie/five.mpg", "sub/five.mpg", "c:five.mpg", long_name.c_str()}) {
    EXPECT_TRUE(plat::MovieFailed(app_->PlayCutMovie(name, &r, 2))) << name;
    EXPECT_TRUE(plat::MovieFailed(app_->PlayMovie(name, nullptr, 0))) << name;
  }
  EXPECT_TRUE(plat::MovieFailed(app_->PlayCutMovie(nullptr, &r, 2)));
  EXPECT_TRUE(movies_.RenderedFiles().empty());
  EXPECT_STREQ(live_.movieName, "kept.mpg");
}

TEST_F(MovieFrontTest, CloseMovieForgetsTheCutMovieAndInitMovieWorksAgain) {
  const MovieArea r{0, 0, 64, 48};
  ASSERT_EQ(app_->PlayCutMovie("five.mpg", &r, 0), 0);
  app_->StopMovies(-1);
  app_->CloseMovie(-1);
  EXPECT_STREQ(live_.movieName, "");
  EXPECT_FALSE(app_->Movies().Initialised());
  // After closing, playing fails until InitMovie has built a new set of graphs.
  EXPECT_TRUE(plat::MovieFailed(app_->PlayMovie("five.mpg", nullptr, 0)));
  app_->InitMovie();
  EXPECT_EQ(app_->PlayMovie("five.mpg", nullptr, 0), 0);
  EXPECT_EQ(app_->PollMovie(), 1);
}

}  // namespace
