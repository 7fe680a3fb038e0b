// The movie player: ten movie slots, each a graph of the movie service.
// Slot 0 plays over the whole client area; any slot can play inside a given
// area. Driven by the movie front end on the main thread: Init, Play or
// PlayInRect, PollEvents once per frame, Pause/Run/SetRate/SetVolume, Stop,
// Shutdown.
#pragma once
#include <cstdint>
#include <memory>

#include "platform/movie.h"

namespace plat {
class Window;
}

// The four numbers PlayInRect is handed: a position and a size.
struct MovieArea {
  int32_t left = 0;
  int32_t top = 0;
  int32_t width = 0;
  int32_t height = 0;
};

class MoviePlayer {
 public:
  static constexpr int kSlotCount = 10;
  // The longest file name the graph takes, terminator included.
  static constexpr int kMaxNameChars = 260;

  MoviePlayer() = default;
  MoviePlayer(const MoviePlayer&) = delete;
  MoviePlayer& operator=(const MoviePlayer&) = delete;
  // Runs Shutdown (1).
  virtual ~MoviePlayer();

  // 0 on success; the service's failure when it cannot start; 1 when the
  // graphs cannot be made (the player is then shut down again).
  int32_t Init(plat::Window* window);
  // Makes the ten graphs; the first failure is returned.
  int32_t CreateGraphs();

  // Slot 0 over the client area. A second movie while one plays stops the
  // first and fails.
  int32_t Play(const char* file, int full_screen);
  // The slot inside area.
  int32_t PlayInRect(const char* file, const MovieArea& area, int slot);
  // Ends or rewinds the movies that reached their end; 1 while a movie plays.
  uint8_t PollEvents();

  void Stop(int slot);
  // Level -10000..0 on slot -1 (every started slot) or one slot; 1 when
  // done, 0 when refused or failed.
  int SetVolume(int32_t level, int slot);
  void SetRate(double rate, int slot);
  void Pause(int slot);
  void Run(int slot);

  void HideAll(int detach);
  void ReleaseAll();
  void Shutdown(int detach);

  // When set, a slot that reaches its end plays again; Stop clears it.
  void SetLoop(uint8_t loop) { loop_ = loop; }
  uint8_t Loop() const { return loop_; }
  uint8_t MoviePlaying() const { return movie_playing_; }
  bool Initialised() const { return initialised_ != 0; }
  bool HasGraph(int slot) const { return ValidSlot(slot) && slots_[slot].graph != nullptr; }

 private:
  struct Slot {
    int32_t playing = 0;
    std::unique_ptr<plat::MovieGraph> graph;
  };

  static bool ValidSlot(int slot) { return slot >= 0 && slot < kSlotCount; }
  static int32_t RenderFile(plat::MovieGraph& graph, const char* file);
  static int32_t PauseThenRun(plat::MovieGraph& graph);

  plat::Window* window_ = nullptr;
  Slot slots_[kSlotCount];
  uint8_t movie_playing_ = 0;
  int32_t initialised_ = 0;
  uint8_t loop_ = 0;
  bool service_begun_ = false;  // BeginMovies not yet balanced by EndMovies
};
