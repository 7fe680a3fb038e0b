/*
 * Plays movie files through a fixed array of graphs that are all created at start-up and reused
 * for every file. Starting a movie checks the name, hands it to the slot's graph, places the
 * window, then pauses and runs the graph; the slot is marked as playing only once all of that has
 * succeeded. PollEvents later reads the graphs' events and either rewinds or stops a slot that has
 * finished. Beside the marks of the slots, one movie_playing_ flag and one loop_ flag serve the
 * whole player. Failures travel back as the service's own codes.
 */
#include "engine/movie/movie_player.h"

#include <string>

#include "platform/display.h"
#include "platform/encoding.h"

using plat::MovieFailed;

MoviePlayer::~MoviePlayer() { Shutdown(1); }

// Calling this again after a success returns 0 and leaves the first window in place.
int32_t MoviePlayer::Init(plat::Window* window) {
  if (initialised_) return 0;
  window_ = window;
  const int32_t begun = plat::BeginMovies();
  if (MovieFailed(begun)) return begun;
  // Set before the graphs are made, so that the Shutdown below also ends the service when a graph
  // fails.
  service_begun_ = true;
  if (MovieFailed(CreateGraphs())) {
    Shutdown(1);
    return 1;
  }
  initialised_ = 1;
  return 0;
}

int32_t MoviePlayer::CreateGraphs() {
  for (Slot& s : slots_) {
    const int32_t r = plat::CreateMovieGraph(&s.graph);
    if (MovieFailed(r)) return r;
  }
  return plat::kMovieOk;
}

// The name goes through the same conversion as a wide-character name of at
// most kMaxNameChars: one that does not convert or does not fit fails here
// instead of reaching the graph cut short.
int32_t MoviePlayer::RenderFile(plat::MovieGraph& graph, const char* file) {
  // Codes for a null, unconvertible or overlong name are returned before the graph is touched.
  if (!file) return plat::kMovieEPointer;
  std::string wide;
  if (!plat::Cp932ToUtf8(file, wide)) return plat::kMovieErrNameNotConverted;
  int chars = 0;
  // Counts characters, not bytes, by skipping UTF-8 continuation bytes: a kana of three bytes adds
  // 1. With the terminator, 259 characters pass and 260 are refused.
  for (unsigned char c : wide) chars += (c & 0xC0) != 0x80;
  if (chars + 1 > kMaxNameChars) return plat::kMovieErrNameTooLong;
  return graph.RenderFile(file);
}

// Run is tried only after Pause succeeded. Success codes other than 0 are flattened to 0, so
// callers can compare with 0.
int32_t MoviePlayer::PauseThenRun(plat::MovieGraph& graph) {
  int32_t r = graph.Pause();
  if (MovieFailed(r)) return r;
  r = graph.Run();
  if (MovieFailed(r)) return r;
  return 0;
}

int32_t MoviePlayer::Play(const char* file, int full_screen) {
  Slot& slot = slots_[0];
  if (!slot.graph) return plat::kMovieEFail;
  // The new file is not started here: the caller gets a failure and has to call Play again.
  if (movie_playing_) {
    Stop(0);
    return plat::kMovieEFail;
  }
  plat::MovieGraph& g = *slot.graph;
  int32_t r = RenderFile(g, file);
  if (MovieFailed(r)) return r;

  g.SetOwner(window_);
  g.SetWindowStyle(plat::kMovieStyleChild | plat::kMovieStyleClipSiblings);
  g.SetBackgroundPalette(true);
  g.HideCursor(true);
  // The client rectangle's four numbers; its left and top are 0, so they
  // read right as a position and a size.
  int client_width = 0, client_height = 0;
  // The size is known only for the main window; with a null or different window it stays 0 by 0.
  if (window_ && window_ == plat::MainWindow()) {
    const plat::PictureView v = plat::WindowPicture();
    client_width = v.width;
    client_height = v.height;
  }
  g.SetWindowPosition(0, 0, client_width, client_height);
  r = g.SetMessageDrain(window_);
  if (MovieFailed(r)) return r;
  if (full_screen == 1) {
    r = g.SetFullScreenMode(true);
    if (MovieFailed(r)) return r;
  }
  r = PauseThenRun(g);
  if (MovieFailed(r)) return r;
  movie_playing_ = 1;
  slot.playing = 1;
  return 0;
}

// Unlike Play, this does not look at movie_playing_, so several slots can run together.
int32_t MoviePlayer::PlayInRect(const char* file, const MovieArea& area, int slot_number) {
  // Slot numbers come from scenario bytecode.
  if (!ValidSlot(slot_number)) return plat::kMovieEInvalidArg;
  Slot& slot = slots_[slot_number];
  if (!slot.graph) return plat::kMovieEFail;
  plat::MovieGraph& g = *slot.graph;
  int32_t r = RenderFile(g, file);
  if (MovieFailed(r)) return r;

  g.SetOwner(window_);
  g.SetWindowStyle(plat::kMovieStyleChild | plat::kMovieStyleClipSiblings);
  g.SetWindowPosition(area.left, area.top, area.width, area.height);
  r = g.SetMessageDrain(window_);
  if (MovieFailed(r)) return r;
  g.SetWindowForeground(true);
  r = PauseThenRun(g);
  if (MovieFailed(r)) return r;
  movie_playing_ = 1;
  slot.playing = 1;
  return 0;
}

// Reads at most one event per slot and call, so it has to be called repeatedly for a completion
// queued behind other events to be noticed.
uint8_t MoviePlayer::PollEvents() {
  if (!slots_[0].graph) return 0;
  for (int i = 0; i < kSlotCount; ++i) {
    Slot& s = slots_[i];
    if (!s.playing || !s.graph) continue;
    int32_t code = 0;
    if (s.graph->GetEvent(&code) != plat::kMovieOk) continue;
    if (code != plat::kMovieEventComplete) continue;
    if (loop_) {
      s.graph->Rewind();
    } else {
      Stop(i);
    }
  }
  return movie_playing_;
}

// The picture is hidden before the graph stops. Looping is cleared for every valid slot number,
// even when that slot was not playing.
void MoviePlayer::Stop(int slot_number) {
  if (!ValidSlot(slot_number)) return;
  Slot& s = slots_[slot_number];
  if (s.graph && s.playing == 1) {
    s.graph->SetVisible(false);
    s.graph->Stop();
    movie_playing_ = 0;
  }
  loop_ = 0;
}

// Slots that are not playing are skipped and count as success. With -1 the first failure ends the
// walk, leaving later slots at their old volume.
int MoviePlayer::SetVolume(int32_t level, int slot_number) {
  if (level > 0 || level < -10000) return 0;
  if (slot_number == -1) {
    for (Slot& s : slots_) {
      if (s.playing == 1 && s.graph && MovieFailed(s.graph->SetVolume(level))) return 0;
    }
    return 1;
  }
  if (!ValidSlot(slot_number)) return 0;
  Slot& s = slots_[slot_number];
  if (s.playing == 1 && s.graph && MovieFailed(s.graph->SetVolume(level))) return 0;
  return 1;
}

void MoviePlayer::SetRate(double rate, int slot_number) {
  // Written so that NaN is refused too.
  if (!ValidSlot(slot_number) || !(rate > 0)) return;
  Slot& s = slots_[slot_number];
  if (s.playing == 1 && s.graph) s.graph->SetRate(rate);
}

void MoviePlayer::Pause(int slot_number) {
  if (ValidSlot(slot_number) && slots_[slot_number].graph) slots_[slot_number].graph->Pause();
}

void MoviePlayer::Run(int slot_number) {
  if (ValidSlot(slot_number) && slots_[slot_number].graph) slots_[slot_number].graph->Run();
}

// With detach 1 the graphs also give up their owner window, which Shutdown uses before destroying
// them.
void MoviePlayer::HideAll(int detach) {
  for (Slot& s : slots_) {
    if (!s.graph) continue;
    s.graph->SetVisible(false);
    if (detach == 1) s.graph->SetOwner(nullptr);
  }
}

void MoviePlayer::ReleaseAll() {
  for (Slot& s : slots_) {
    s.graph.reset();
    s.playing = 0;
  }
  // Nothing plays once the graphs are gone.
  movie_playing_ = 0;
}

// The graphs are released before the service that made them is ended. A second call finds null
// graphs and service_begun_ false, so the destructor may follow an explicit Shutdown.
void MoviePlayer::Shutdown(int detach) {
  HideAll(detach);
  ReleaseAll();
  if (service_begun_) {
    plat::EndMovies();
    service_begun_ = false;
  }
  initialised_ = 0;
}
