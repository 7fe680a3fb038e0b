// The playback clock of a graph and its sound feed: the picture due at the
// clock, the movie's sound buffer kept ahead of its play cursor, and the end.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/clock.h"
#include "platform/sdl/movie_graph.h"

namespace plat::movie {

namespace {

constexpr int64_t kLeadLow = kMixRate / 2;
constexpr int64_t kLeadHigh = kMixRate;
constexpr int64_t kResyncSlack = kMixRate / 4;

// Waits of the main thread for the worker (real time, never the game clock).
constexpr auto kStrictWait = std::chrono::seconds(10);
constexpr auto kCueWait = std::chrono::milliseconds(500);

SteadyClock::time_point After(std::chrono::milliseconds limit) { return SteadyClock::now() + limit; }

std::weak_ptr<MovieSound> g_sound;

}  // namespace

std::shared_ptr<MovieSound> AcquireSound() {
  if (auto s = g_sound.lock()) return s;
  auto s = std::make_shared<MovieSound>();
  if (SoundFailed(CreateSoundDevice(&s->device)) || !s->device) return nullptr;
  s->device->SetCooperativeLevel(nullptr, kCoopPriority);
  g_sound = s;
  return s;
}

int64_t FfmpegGraph::Position() const {
  if (state_ != State::kRunning) return base_us_;
  const int32_t elapsed = static_cast<int32_t>(TimeMs() - base_ms_);
  if (elapsed <= 0) return base_us_;  // a clock set back holds the picture
  return base_us_ + std::llround(double(elapsed) * 1000.0 * rate_);
}

void FfmpegGraph::Rebase() {
  base_us_ = Position();
  base_ms_ = TimeMs();
}

void FfmpegGraph::StartDecoder() {
  SharedQueues::Lock q(decoder_->shared);
  if (!q->started) {
    q->started = true;
    q->drop_late = !wait_;
    q.Demand();
  }
}

void FfmpegGraph::PublishClock(int64_t t) {
  if (wait_) return;
  SharedQueues::Lock q(decoder_->shared);
  q->clock_us = t;
  q->clock_at = SteadyClock::now();
  q->clock_running = state_ == State::kRunning && !complete_;
  q->clock_rate = rate_;
  q.Demand();
}

// Makes the newest picture due at t the current one. cue: also wait for a
// first picture when there is none yet.
void FfmpegGraph::TakePicture(int64_t t, bool cue) {
  Decoder& d = *decoder_;
  if (!d.has_video()) return;
  SharedQueues::Lock q(d.shared);
  bool taken = false;
  auto take = [&] {
    while (!q->pictures.empty()) {
      Picture& p = q->pictures.front();
      if (p.generation != q->generation) {
        q->pictures.pop_front();
        continue;
      }
      if (p.pts_us > t && picture_ && !picture_stale_) break;
      picture_ = std::make_shared<Picture>(std::move(p));
      picture_stale_ = false;
      q->pictures.pop_front();
      ++picture_serial_;
      taken = true;
      if (picture_->pts_us > t) break;  // the first picture, shown until it is due
    }
    if (taken) {
      q.Demand();
      taken = false;
    }
    const bool next_known = !q->pictures.empty() && q->pictures.front().pts_us > t;
    return next_known || q->video_done;
  };
  if (take()) return;
  if (wait_) {
    q.WaitForWorker(take, After(kStrictWait));
  } else if (cue && (!picture_ || picture_stale_)) {
    q.WaitForWorker([&] { take(); return picture_ && !picture_stale_; }, After(kCueWait));
  }
}

bool FfmpegGraph::RateAudible() const {
  const double hz = rate_ * kMixRate;
  return hz >= kFrequencyMin && hz <= kFrequencyMax;
}

void FfmpegGraph::StartVoice() {
  if (!voice_ || voice_playing_ || !RateAudible() || complete_) return;
  voice_->SetFrequency(uint32_t(std::lround(rate_ * kMixRate)));
  FeedSound(Position());
  voice_->Play(kPlayLooping);
  voice_playing_ = true;
}

// Like the first picture, the first half second of sound is decoded before
// the clock starts, so that the first refill has something to give.
void FfmpegGraph::CueSound() {
  if (wait_ || !voice_ || voice_playing_) return;
  Decoder& d = *decoder_;
  SharedQueues::Lock q(d.shared);
  q.WaitForWorker([&] { return q->queued_samples >= kLeadLow || q->audio_done; },
                   After(kCueWait));
}

void FfmpegGraph::StopVoice() {
  if (!voice_ || !voice_playing_) return;
  voice_->Stop();
  voice_playing_ = false;
}

// Keeps the ring between half a second and a second ahead of the play
// cursor, with silence after what was written, so that a late refill
// plays silence rather than old sound.
void FfmpegGraph::FeedSound(int64_t t) {
  if (!voice_ || state_ != State::kRunning || !RateAudible() || complete_) return;
  const int64_t now_sample = t * int64_t{kMixRate} / 1000000;
  uint32_t play_bytes = 0;
  if (SoundFailed(voice_->GetCurrentPosition(&play_bytes, nullptr))) return;
  const int64_t cursor = int64_t(play_bytes / kFrameBytes) % kRingFrames;
  int64_t ahead = (write_frame_ - cursor + kRingFrames) % kRingFrames;
  const int64_t ahead_by_clock = next_sample_ - now_sample;
  bool resync = false;
  if (!sound_synced_ || ahead > kLeadHigh || ahead_by_clock < -kResyncSlack ||
      ahead_by_clock > kRingFrames) {
    // Starting, or the cursor ran past what was written: write from the
    // cursor what the clock says is playing now.
    write_frame_ = cursor;
    next_sample_ = now_sample;
    ahead = 0;
    sound_synced_ = true;
    resync = true;
  }
  if (ahead >= kLeadLow && !resync) return;
  const int64_t n = kLeadHigh - ahead;

  scratch_.assign(size_t(kRingFrames) * 2, 0);
  Decoder& d = *decoder_;
  int64_t filled = 0;
  {
    SharedQueues::Lock q(d.shared);
    auto fill = [&] {
      while (filled < n && !q->sound.empty()) {
        SoundChunk& c = q->sound.front();
        if (c.generation != q->generation) {
          q->queued_samples -= c.frames() - int64_t(c.used);
          q->sound.pop_front();
          continue;
        }
        const int64_t want = next_sample_ + filled;
        const int64_t chunk_next = c.first + int64_t(c.used);
        const int64_t chunk_end = c.first + c.frames();
        if (chunk_end <= want) {  // too late to be heard
          q->queued_samples -= chunk_end - chunk_next;
          q->sound.pop_front();
          continue;
        }
        if (chunk_next < want) {
          q->queued_samples -= want - chunk_next;
          c.used = size_t(want - c.first);
          continue;
        }
        if (chunk_next > want) {  // a gap in the stream stays silent
          filled += std::min(chunk_next - want, n - filled);
          continue;
        }
        const int64_t k = std::min(chunk_end - chunk_next, n - filled);
        for (int64_t i = 0; i < k; ++i) {
          const int64_t at = ((write_frame_ + filled + i) % kRingFrames) * 2;
          scratch_[size_t(at)] = c.samples[(c.used + size_t(i)) * 2];
          scratch_[size_t(at) + 1] = c.samples[(c.used + size_t(i)) * 2 + 1];
        }
        c.used += size_t(k);
        q->queued_samples -= k;
        filled += k;
        if (c.used >= c.samples.size() / 2) q->sound.pop_front();
      }
      q.Demand();
      return filled >= n || q->audio_done;
    };
    if (!fill() && wait_) {
      q.WaitForWorker(fill, After(kStrictWait));
    }
    // After the end the ring goes on in silence; otherwise only what is
    // decoded counts as written (the rest comes at the next refill).
    if (q->audio_done && q->sound.empty()) filled = n;
  }
  if (filled == 0 && !resync) return;
  // The bytes between the cursor and the old write position are kept.
  void* p1 = nullptr;
  uint32_t b1 = 0;
  if (SoundFailed(voice_->Lock(0, 0, &p1, &b1, nullptr, nullptr, kLockEntireBuffer))) return;
  auto* ring = static_cast<int16_t*>(p1);
  for (int64_t i = 0; i < ahead; ++i) {
    const size_t at = size_t((cursor + i) % kRingFrames) * 2;
    scratch_[at] = ring[at];
    scratch_[at + 1] = ring[at + 1];
  }
  std::memcpy(p1, scratch_.data(), std::min<size_t>(b1, scratch_.size() * 2));
  voice_->Unlock(p1, b1, nullptr, 0);
  write_frame_ = (write_frame_ + filled) % kRingFrames;
  next_sample_ += filled;
}

// Sound nobody hears (no sound device, or a rate the device cannot play)
// is dropped as the clock passes it, so that the decoder goes on and the
// movie still ends.
void FfmpegGraph::DropSound(int64_t t) {
  Decoder& d = *decoder_;
  if (!d.has_audio() || state_ != State::kRunning || complete_) return;
  const int64_t now_sample = t * int64_t{kMixRate} / 1000000;
  SharedQueues::Lock q(d.shared);
  auto drop = [&] {
    bool dropped = false;
    while (!q->sound.empty()) {
      SoundChunk& c = q->sound.front();
      const int64_t next = c.first + int64_t(c.used);
      const int64_t end = c.first + c.frames();
      if (c.generation != q->generation || end <= now_sample) {
        q->queued_samples -= end - next;
        q->sound.pop_front();
        dropped = true;
        continue;
      }
      if (next < now_sample) {
        q->queued_samples -= now_sample - next;
        c.used = size_t(now_sample - c.first);
        dropped = true;
      }
      break;
    }
    if (dropped) q.Demand();
    return !q->sound.empty() || q->audio_done;  // decoded past the clock
  };
  if (!drop() && wait_) {
    q.WaitForWorker(drop, After(kStrictWait));
  }
}

void FfmpegGraph::CheckEnd(int64_t t) {
  if (complete_ || state_ != State::kRunning) return;
  Decoder& d = *decoder_;
  int64_t end_us = 0;
  {
    SharedQueues::Lock q(d.shared);
    const bool video_over = !d.has_video() || (q->video_done && q->pictures.empty());
    const bool audio_over = !d.has_audio() || q->audio_done;
    if (!video_over || !audio_over) return;
    if (d.has_video()) end_us = q->video_end_us;
    if (d.has_audio()) {
      end_us = std::max(end_us, q->audio_end_frames * 1000000 / int64_t{kMixRate});
    }
  }
  if (t < end_us) return;
  complete_ = true;
  events_.push_back(kMovieEventComplete);
  StopVoice();
}

void FfmpegGraph::Update() {
  if (!decoder_) return;
  const int64_t t = Position();
  {
    SharedQueues::Lock q(decoder_->shared);
    if (!q->started) return;
  }
  PublishClock(t);
  TakePicture(t, false);
  if (voice_ && RateAudible()) {
    FeedSound(t);
  } else {
    DropSound(t);
  }
  CheckEnd(t);
}

}  // namespace plat::movie
