// Movie graphs on FFmpeg: control and the video window. The decoding runs
// on a worker per graph (movie_decoder.cpp); the clock and the sound feed
// run on the main thread (movie_playback.cpp).
extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <new>

#include "platform/clock.h"
#include "platform/movie_frame.h"
#include "platform/sdl/movie_graph.h"
#include "platform/window.h"

namespace plat {

namespace movie {

// Controls a movie graph from the main thread and draws its video window. RenderFile opens the
// decoder and the sound voice, and Run, Pause, Stop, SetRate and Rewind then move the state and
// the clock base and pass the clock to the worker through the decoder's shared queues. Playback
// advances when GetEvent or Composite calls Update. The control calls that need a decoder fail
// until RenderFile has succeeded, and the window calls also need a video stream.
PixelRect FfmpegGraph::Area() const {
  if (full_screen_) {
    const PictureView v = WindowPicture();
    return PixelRect{0, 0, v.width, v.height};
  }
  // Added in 64 bits and capped: a left of 2147483600 with a width of 100 would overflow int, and
  // gives 2147483647 instead.
  const int64_t right = std::min<int64_t>(int64_t{left_} + width_, INT32_MAX);
  const int64_t bottom = std::min<int64_t>(int64_t{top_} + height_, INT32_MAX);
  return PixelRect{left_, top_, int(right), int(bottom)};
}

void FfmpegGraph::Close() {
  // Shown() and Area() are read before the members are reset, since without a decoder the graph no
  // longer counts as shown.
  const bool was_shown = Shown();
  const PixelRect area = Area();
  voice_.reset();
  sound_.reset();
  decoder_.reset();
  picture_.reset();
  events_.clear();
  state_ = State::kStopped;
  complete_ = false;
  voice_playing_ = false;
  sound_synced_ = false;
  if (was_shown) PresentArea(area);
}

MovieResult FfmpegGraph::RenderFile(const char* sjis_path) {
  if (!sjis_path) return kMovieEPointer;
  // Closing first means that a failed open leaves an empty graph, not the previous movie.
  Close();
  auto d = std::make_unique<Decoder>();
  MovieResult r = d->Open(sjis_path);
  if (MovieFailed(r)) return r;
  if (d->has_audio()) {
    // Without a sound device the movie plays silent.
    sound_ = AcquireSound();
    if (sound_) {
      const WaveFormat f = PcmFormat(kMixChannels, kMixRate, 16);
      BufferDesc desc;
      desc.flags = kBufCtrlVolume | kBufCtrlFrequency | kBufGlobalFocus | kBufGetCurrentPosition2;
      desc.bytes = uint32_t(kRingFrames) * kFrameBytes;
      desc.format = &f;
      // A null voice is allowed: Update then drops the sound as the clock passes it, and the movie
      // still ends.
      if (SoundFailed(sound_->device->CreateBuffer(desc, &voice_))) voice_.reset();
      if (voice_) voice_->SetVolume(volume_);
    }
  }
  r = d->Start();
  if (MovieFailed(r)) {
    voice_.reset();
    sound_.reset();
    return r;
  }
  // The decoder becomes a member only once it has started, so every other method sees either none
  // or a working one.
  decoder_ = std::move(d);
  base_us_ = 0;
  base_ms_ = TimeMs();
  rate_ = 1.0;
  picture_serial_ = presented_serial_ = 0;
  write_frame_ = 0;
  next_sample_ = 0;
  RaiseMovieWindow(this);
  {
    SharedQueues::Lock q(decoder_->shared);
    q->target_width = width_;
    q->target_height = height_;
  }
  return kMovieOk;
}

void FfmpegGraph::PresentArea(const PixelRect& r) {
  if (!owner_ || r.left >= r.right || r.top >= r.bottom) return;
  Dc* dc = GetDc(owner_);
  if (!dc) return;
  NotifyDrawn(dc, r);
  ReleaseDc(owner_, dc);
}

void FfmpegGraph::PresentIfShown() {
  if (Shown() && presented_serial_ != picture_serial_) {
    // Noted before drawing, so a picture taken while the area is being drawn still counts as new.
    presented_serial_ = picture_serial_;
    PresentArea(Area());
  }
}

MovieResult FfmpegGraph::Run() {
  if (!decoder_) return kMovieEUnexpected;
  StartDecoder();
  if (state_ != State::kRunning) {
    // The waits for the first picture and sound come before base_ms_ is read, so they don't count
    // as playing time. The state must be kRunning before StartVoice, or FeedSound would write
    // nothing.
    TakePicture(base_us_, true);
    CueSound();
    base_ms_ = TimeMs();
    state_ = State::kRunning;
  }
  PublishClock(base_us_);
  TakePicture(base_us_, false);
  StartVoice();
  if (HasWindow() && !visible_) SetVisible(true);
  Update();
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::Pause() {
  if (!decoder_) return kMovieEUnexpected;
  // Must come before the state change, because Position() counts elapsed time only while running.
  // From a base of 2000000 us, 500 ms at rate 1.5 gives 2750000.
  Rebase();
  state_ = State::kPaused;
  StopVoice();
  StartDecoder();
  PublishClock(base_us_);
  TakePicture(base_us_, true);
  if (HasWindow() && !visible_) SetVisible(true);
  PresentIfShown();
  return kMovieOk;
}

// Keeps the position and the picture: a later Run goes on from here, and only Rewind returns to
// the start.
MovieResult FfmpegGraph::Stop() {
  if (!decoder_) return kMovieEUnexpected;
  Rebase();
  state_ = State::kStopped;
  StopVoice();
  PublishClock(base_us_);
  return kMovieOk;
}

MovieResult FfmpegGraph::GetEvent(int32_t* code) {
  if (!code) return kMovieEPointer;
  // Updating first lets an end reached since the last call be reported by this one. An empty queue
  // gives kMovieEAbort.
  Update();
  PresentIfShown();
  if (events_.empty()) return kMovieEAbort;
  *code = events_.front();
  events_.pop_front();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetOwner(Window* owner) {
  if (!HasWindow()) return kMovieENoInterface;
  if (owner == owner_) return kMovieOk;
  if (Shown()) PresentArea(Area());
  owner_ = owner;
  // Serials of taken pictures start at 1, so 0 makes the current picture count as not yet
  // presented.
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetWindowStyle(uint32_t style) {
  if (!HasWindow()) return kMovieENoInterface;
  style_ = style;
  return kMovieOk;
}

MovieResult FfmpegGraph::SetBackgroundPalette(bool on) {
  if (!HasWindow()) return kMovieENoInterface;
  palette_ = on;
  return kMovieOk;
}

MovieResult FfmpegGraph::HideCursor(bool hide) {
  if (!HasWindow()) return kMovieENoInterface;
  hide_cursor_ = hide;
  return kMovieOk;
}

MovieResult FfmpegGraph::SetWindowPosition(int left, int top, int width, int height) {
  if (!HasWindow()) return kMovieENoInterface;
  if (Shown()) PresentArea(Area());
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  {
    // Both sizes change under one lock, so no holder of it sees a new width with an old height.
    SharedQueues::Lock q(decoder_->shared);
    q->target_width = width;
    q->target_height = height;
    q.Demand();
  }
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetMessageDrain(Window* drain) {
  if (!HasWindow()) return kMovieENoInterface;
  // Input over the video window already reaches the game window.
  drain_ = drain;
  return kMovieOk;
}

MovieResult FfmpegGraph::SetFullScreenMode(bool on) {
  if (!HasWindow()) return kMovieENoInterface;
  if (on == full_screen_) return kMovieOk;
  if (Shown()) PresentArea(Area());
  full_screen_ = on;
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetWindowForeground(bool) {
  if (!HasWindow()) return kMovieENoInterface;
  RaiseMovieWindow(this);
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetVisible(bool visible) {
  if (!HasWindow()) return kMovieENoInterface;
  if (visible == visible_) return kMovieOk;
  const bool was_shown = Shown();
  visible_ = visible;
  // When hiding, PresentIfShown does nothing, so the vacated area is presented here.
  if (was_shown) PresentArea(Area());
  presented_serial_ = 0;
  PresentIfShown();
  return kMovieOk;
}

MovieResult FfmpegGraph::SetVolume(int32_t level) {
  if (level < kVolumeMin || level > kVolumeMax) return kMovieEInvalidArg;
  // Kept even without a voice; RenderFile applies it to the next one.
  volume_ = level;
  if (voice_) voice_->SetVolume(level);
  return kMovieOk;
}

MovieResult FfmpegGraph::SetRate(double rate) {
  // Written as a negation so that NaN is refused too.
  if (!(rate > 0) || !std::isfinite(rate)) return kMovieEInvalidArg;
  if (!decoder_) return kMovieEUnexpected;
  // Settles the time played so far at the old rate. Without it, going from 1.0 to 2.0 after two
  // seconds would jump the position to four.
  Rebase();
  const bool was_audible = RateAudible();
  rate_ = rate;
  PublishClock(base_us_);
  if (voice_playing_) {
    if (RateAudible()) {
      voice_->SetFrequency(uint32_t(std::lround(rate_ * kMixRate)));
    } else {
      StopVoice();
    }
  } else if (!was_audible && state_ == State::kRunning) {
    // While the rate was inaudible the ring was not fed, so FeedSound must start again from the
    // play cursor at the clock's position.
    sound_synced_ = false;
    StartVoice();
  }
  return kMovieOk;
}

MovieResult FfmpegGraph::Rewind() {
  if (!decoder_) return kMovieEUnexpected;
  base_us_ = 0;
  base_ms_ = TimeMs();
  complete_ = false;
  {
    SharedQueues::Lock q(decoder_->shared);
    // Pictures and sound the worker still delivers from before the rewind carry the old number and
    // are discarded when taken.
    ++q->generation;
    q->pictures.clear();
    q->sound.clear();
    q->queued_samples = 0;
    // Left set, the done flags would end the waits for new data at once and let CheckEnd use the
    // old end.
    q->video_done = false;
    q->audio_done = false;
    q->video_end_us = 0;
    q->audio_end_frames = 0;
    // With the new generation, so the worker never judges its first
    // pictures by the old clock.
    q->clock_us = 0;
    q->clock_at = SteadyClock::now();
    q.Demand();
  }
  PublishClock(0);
  sound_synced_ = false;
  // The old picture stays up meanwhile, but TakePicture now accepts the first new one even before
  // it is due.
  picture_stale_ = picture_ != nullptr;
  if (state_ == State::kRunning) {
    // A voice still looping only needs its ring rewritten; one stopped at the movie's end must be
    // started again.
    if (voice_playing_) {
      FeedSound(0);
    } else {
      StartVoice();
    }
  }
  TakePicture(0, true);
  PresentIfShown();
  return kMovieOk;
}

void FfmpegGraph::Composite(uint32_t* picture, int width, int height, const PixelRect& clip) {
  // Brings the picture up to the time of drawing, whether or not events are being polled.
  Update();
  if (!Shown()) return;
  const PixelRect dest = Area();
  if (picture_) {
    movie::DrawFrame(picture, width, height, clip, dest, picture_->pixels.data(), picture_->width,
                     picture_->height);
  } else {
    // Until the first picture arrives the area is filled with 0.
    movie::FillArea(picture, width, height, clip, dest, 0);
  }
}

bool FfmpegGraph::HidesCursorAt(int x, int y) const {
  if (!Shown() || !hide_cursor_) return false;
  const PixelRect r = Area();
  // Right and bottom are exclusive: left 100 and width 50 cover x from 100 to 149.
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

namespace {

class FfmpegBackend : public MovieBackend {
 public:
  MovieResult Begin() override {
    // FFmpeg's log level is global to the process, not kept per graph.
    av_log_set_level(AV_LOG_ERROR);
    return kMovieOk;
  }
  void End() override {}
  MovieResult CreateGraph(std::unique_ptr<MovieGraph>* out) override {
    return CreateFfmpegGraph(out, false);
  }
};

}  // namespace

}  // namespace movie

MovieBackend& FfmpegMovieBackend() {
  static movie::FfmpegBackend backend;
  return backend;
}

// With wait_for_decoder, late pictures are not dropped and the main thread waits up to ten seconds
// for the worker; otherwise it waits at most half a second, and only when cueing.
MovieResult CreateFfmpegGraph(std::unique_ptr<MovieGraph>* out, bool wait_for_decoder) {
  if (!out) return kMovieEPointer;
  // The nothrow form turns a failed allocation into null, reported below as an error code.
  out->reset(new (std::nothrow) movie::FfmpegGraph(wait_for_decoder));
  return *out ? kMovieOk : kMovieEOutOfMemory;
}

}  // namespace plat
