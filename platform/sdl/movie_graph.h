// A movie graph on FFmpeg: the main thread's half. It runs the clock, takes
// the picture due from the decoder, feeds the movie's sound buffer and draws
// its video window at present time (movie_ffmpeg.cpp: control and the video
// window; movie_playback.cpp: the clock and the sound feed).
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "platform/movie.h"
#include "platform/sdl/movie_decoder.h"
#include "platform/sound.h"

namespace plat::movie {

// The sound device the graphs share while any of them has sound.
struct MovieSound {
  std::unique_ptr<SoundDevice> device;
};
// Null when no sound device can be made (the movie then plays silent).
std::shared_ptr<MovieSound> AcquireSound();

// The movie's sound buffer: two seconds, refilled to one second ahead of the
// play cursor whenever less than half a second is left.
constexpr uint32_t kFrameBytes = 4;
constexpr int64_t kRingFrames = kMixRate * 2;

class FfmpegGraph final : public MovieGraph, public MovieVideoWindow {
 public:
  explicit FfmpegGraph(bool wait) : wait_(wait) { RegisterMovieWindow(this); }
  ~FfmpegGraph() override {
    Close();
    UnregisterMovieWindow(this);
  }

  MovieResult RenderFile(const char* sjis_path) override;
  MovieResult Run() override;
  MovieResult Pause() override;
  MovieResult Stop() override;
  MovieResult GetEvent(int32_t* code) override;
  MovieResult SetOwner(Window* owner) override;
  MovieResult SetWindowStyle(uint32_t style) override;
  MovieResult SetBackgroundPalette(bool on) override;
  MovieResult HideCursor(bool hide) override;
  MovieResult SetWindowPosition(int left, int top, int width, int height) override;
  MovieResult SetMessageDrain(Window* drain) override;
  MovieResult SetFullScreenMode(bool on) override;
  MovieResult SetWindowForeground(bool focus) override;
  MovieResult SetVisible(bool visible) override;
  MovieResult SetVolume(int32_t level) override;
  MovieResult SetRate(double rate) override;
  MovieResult Rewind() override;

  void Close() override;
  bool Shown() const override { return HasWindow() && visible_ && owner_ && !Empty(Area()); }
  void Composite(uint32_t* picture, int width, int height, const PixelRect& clip) override;
  bool HidesCursorAt(int x, int y) const override;

 private:
  enum class State { kStopped, kPaused, kRunning };

  static bool Empty(const PixelRect& r) { return r.left >= r.right || r.top >= r.bottom; }
  PixelRect Area() const;
  bool HasWindow() const { return decoder_ && decoder_->has_video(); }
  void PresentArea(const PixelRect& r);
  void PresentIfShown();

  // The clock and what follows it.
  int64_t Position() const;
  void Rebase();
  void Update();
  void TakePicture(int64_t t, bool cue);
  void CheckEnd(int64_t t);
  void StartDecoder();
  void PublishClock(int64_t t);

  // The sound feed.
  void FeedSound(int64_t t);
  void DropSound(int64_t t);
  bool RateAudible() const;
  void StartVoice();
  void CueSound();
  void StopVoice();

  const bool wait_;
  std::unique_ptr<Decoder> decoder_;
  State state_ = State::kStopped;
  int64_t base_us_ = 0;  // position at base_ms_
  uint32_t base_ms_ = 0;
  double rate_ = 1.0;
  bool complete_ = false;
  std::deque<int32_t> events_;

  Window* owner_ = nullptr;
  Window* drain_ = nullptr;
  uint32_t style_ = 0;
  bool palette_ = false;
  bool hide_cursor_ = false;
  bool full_screen_ = false;
  bool visible_ = false;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;

  std::shared_ptr<Picture> picture_;
  bool picture_stale_ = false;  // from before a rewind: shown until a new one comes
  uint64_t picture_serial_ = 0;
  uint64_t presented_serial_ = 0;

  std::shared_ptr<MovieSound> sound_;
  std::unique_ptr<SoundVoice> voice_;  // after sound_: released first
  int32_t volume_ = 0;
  bool voice_playing_ = false;
  bool sound_synced_ = false;
  int64_t write_frame_ = 0;  // ring offset of the next write
  int64_t next_sample_ = 0;  // movie sample frame written there
  std::vector<int16_t> scratch_;
};

}  // namespace plat::movie
