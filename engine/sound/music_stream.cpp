/*
 * Keeps a looping ring buffer supplied with music while it plays. Each timer message leads to
 * Update, which first moves the fade and then, if the play position has crossed another segment,
 * overwrites the segment just played. The bytes come through CopyDecoded, straight from the file
 * for kind_ 1 or from decode_, which DecodeStep fills, for kind_ 2. OpenStream must come first,
 * then CreateVoice, then one of the play calls, which fills the whole ring before starting it. A
 * single play ends after a count of silent refills, a loop goes back to loop_start_, and a
 * finished fade-out stops the stream or moves on to the file named by SetResume.
 */
#include "engine/sound/music_stream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/clock.h"

// ---------------------------------------------------------------------------
// MultimediaTimer

namespace {
// One target for every timer: the game has one window.
std::atomic<void*> g_target_window{nullptr};
}  // namespace

MultimediaTimer::MultimediaTimer() {
  const plat::TimerCaps caps = plat::MultimediaTimers().GetDevCaps();
  period_min_ = caps.period_min;
  period_max_ = caps.period_max;
}

// The service holds a pointer to this object as timer data, so the timer has to end before the
// object does.
MultimediaTimer::~MultimediaTimer() { Stop(); }

void MultimediaTimer::OnTimer() {}

// Stopping first keeps each BeginPeriod matched by one EndPeriod. The window is shared: starting
// any timer redirects the ticks of all timers that post messages.
uint32_t MultimediaTimer::Start(uint32_t period_ms, void* window, uint32_t, plat::TimerProc callback,
                                void* user) {
  Stop();
  plat::MultimediaTimerService& timers = plat::MultimediaTimers();
  timers.BeginPeriod(period_min_);
  // Stored before the event exists, so that the first tick already finds its window.
  g_target_window.store(window);
  id_ = callback ? timers.SetEvent(period_ms, period_min_, callback, user)
                 : timers.SetEvent(period_ms, period_min_, &PostTimerMessage, this);
  // A timer that did not start must not keep the resolution raised.
  if (id_ == 0) timers.EndPeriod(period_min_);
  return id_;
}

void MultimediaTimer::Stop() {
  // A failed Start has already ended its period, so an identifier of 0 must not end it a second
  // time.
  if (id_ == 0) return;
  plat::MultimediaTimerService& timers = plat::MultimediaTimers();
  timers.KillEvent(id_);
  timers.EndPeriod(period_min_);
  id_ = 0;
}

void MultimediaTimer::PostTimerMessage(uint32_t, void*) {
  plat::PostWindowMessage(g_target_window.load(), kMusicTimerMessage, 0, 0);
}

void* MultimediaTimer::TargetWindow() { return g_target_window.load(); }

void MusicStreamTimer::OnTimer() { owner_->Update(); }

// ---------------------------------------------------------------------------
// MusicStream

MusicStream::MusicStream() : timer_(this) {
  std::memset(carry_, 0, sizeof carry_);
  is_stream_ = 1;
}

// Named with its class because a virtual call in a destructor does not reach further-derived
// overrides.
MusicStream::~MusicStream() { MusicStream::Release(); }

void MusicStream::StopTimerAndRing() {
  timer_.Stop();
  if (plat::SoundVoice* ring = Voice(0)) ring->Stop();
}

void MusicStream::Release() {
  StopTimerAndRing();
  decode_.reset();
  SoundBuffer::Release();
}

// device_ is left alone, because Stop passes it to CreateVoice after this reset.
void MusicStream::ResetStreamFields() {
  write_pos_ = segment_size_ = ring_size_ = loop_start_ = counted_pos_ = 0;
  play_mode_ = fade_state_ = fade_level_ = 0;
  carry_len_ = 0;
  decode_.reset();
  fill_ = 0;
  segment_ready_ = end_reached_ = end_refills_ = 0;
  segments_played_ = pass_base_ = tail_length_ = 0;
  decoded_bytes_ = skip_bytes_ = emitted_in_pass_ = 0;
  fade_seconds_ = 0;
  fade_running_ = false;
  last_tick_ = elapsed_ = ms_per_degree_ = 0;
  start_level_ = 0;
  resume_name_.Assign("");
  resume_level_ = resume_loop_ = 0;
}

int MusicStream::GetFadeState() { return fade_state_; }

// An empty or null name means no request. The level matters even then, since Rewind sets the ring
// to it.
void MusicStream::SetResume(const char* name, int32_t level, int32_t loop) {
  resume_name_.Assign(name ? name : "");
  resume_level_ = level;
  resume_loop_ = loop;
}

// Tries WAVE before Ogg Vorbis. No ring exists afterwards, so CreateVoice has to follow before
// anything can play.
int MusicStream::OpenStream(const char* name) {
  StopTimerAndRing();
  ReleaseVoices();
  vorbis_.Clear();
  decode_.reset();
  is_stream_ = 1;
  voice_count_ = 1;
  int opened = OpenWavStream(name);
  if (!opened) opened = OpenOggStream(name);
  // The decode buffer (the ring) must hold at least one carried block.
  if (opened && kind_ == 2 && uint64_t{format_.avg_bytes_per_sec} * 4 < kCarryBytes) opened = 0;
  // kind_ 0 makes a later CreateVoice refuse with -1.
  if (!opened) {
    vorbis_.Clear();
    stream_file_.reset();
    kind_ = 0;
    data_size_ = 0;
    voice_count_ = -1;
    length_ms_ = 0;
    return 0;
  }
  PrepareVoices();
  length_ms_ = ComputeLengthMs();
  return 1;
}

int32_t MusicStream::CreateVoice(plat::SoundDevice* device) {
  if (voices_.empty() || !device || kind_ == 0) return -1;
  device_ = device;
  // Four seconds of sound in 16 segments: 44100 Hz, 16-bit stereo is 176400 bytes a second, so the
  // ring has 705600 bytes and a segment 44100.
  const uint64_t ring = uint64_t{format_.avg_bytes_per_sec} * 4;
  if (ring < kSegments || ring > plat::kBufferBytesMax) return -1;
  ring_size_ = static_cast<uint32_t>(ring);
  segment_size_ = ring_size_ / kSegments;
  // The unused part of the last segment: 100000 data bytes leave 11800 in the third segment of
  // 44100, so 32300 here. Data that ends exactly on a segment gives a whole segment, not 0.
  tail_length_ = segment_size_ - data_size_ % segment_size_;
  plat::BufferDesc desc;
  desc.flags = plat::kBufGetCurrentPosition2 | plat::kBufGlobalFocus | plat::kBufCtrlVolume |
               plat::kBufCtrlFrequency | plat::kBufCtrlPan | plat::kBufLocSoftware;
  desc.bytes = ring_size_;
  desc.format = &format_;
  voices_[0].reset();
  if (plat::SoundFailed(device->CreateBuffer(desc, &voices_[0])) || !voices_[0]) {
    voices_[0].reset();
    ring_size_ = segment_size_ = 0;
    return -1;
  }
  voices_[0]->SetCurrentPosition(0);
  return 0;
}

void MusicStream::StartPlaying(int32_t mode) {
  plat::SoundVoice* ring = Voice(0);
  if (!ring || ring_size_ == 0) return;
  // The mode decides how the prefill treats the end of the data.
  const int32_t previous = play_mode_;
  play_mode_ = mode;
  uint32_t status = 0;
  ring->GetStatus(&status);
  // Either way the ring is filled once, since RestoreIfLost ends with a Prefill of its own.
  const int filled = (status & plat::kStatusBufferLost) ? RestoreIfLost() : Prefill();
  if (!filled) {
    play_mode_ = previous;
    return;
  }
  // The ring loops even for a single play, because the stream is longer than one round of it;
  // CountEndRefill is what ends that case.
  ring->Play(plat::kPlayLooping);
  timer_.Start(kTimerPeriodMs, window_, 0, nullptr, nullptr);
}

void MusicStream::Play(int32_t voice) {
  if (voice != 0) return;
  StartPlaying(1);
}

void MusicStream::PlayLoop(int32_t voice, uint32_t loop_start) {
  if (voice != 0 || !Voice(0)) return;
  // A loop point inside a sample frame would swap the channels.
  if (format_.block_align > 0) loop_start -= loop_start % format_.block_align;
  // A byte offset from the start of the data; one at or past the end falls back to the beginning.
  loop_start_ = loop_start < data_size_ ? loop_start : 0;
  start_level_ = 0;
  StartPlaying(2);
}

void MusicStream::PlayLoopAt(int32_t voice, int32_t ms) {
  SetLoopStartMs(ms);
  PlayLoop(voice, loop_start_);
}

void MusicStream::SetLoopStartMs(int32_t ms) {
  if (ms < 0) ms = 0;
  uint32_t factor = 0;
  // 441 / factor is the number of sample frames per millisecond: 44.1, 22.05 or 11.025. Any other
  // rate loops from the start.
  switch (format_.samples_per_sec) {
    case 11025: factor = 40; break;
    case 22050: factor = 20; break;
    case 44100: factor = 10; break;
    default: loop_start_ = 0; return;
  }
  // Dividing last, in 64 bits, keeps the fraction and cannot wrap for long times. At 44100 Hz,
  // 16-bit stereo, 3 ms gives 4 * 3 * 441 / 10 = 529, which the alignment below lowers to 528.
  uint64_t start = uint64_t{format_.bits_per_sample / 8u} * format_.channels *
                   static_cast<uint64_t>(ms) * 441 / factor;
  if (start >= data_size_) start = 0;
  if (format_.block_align > 0) start -= start % format_.block_align;
  loop_start_ = static_cast<uint32_t>(start);
}

void MusicStream::SetLoopStart(int32_t ms) { SetLoopStartMs(ms < 0 ? 0 : ms); }

// The fade goes first so that Refill sees a volume that has just reached the minimum and ends the
// stream in the same call.
void MusicStream::Update() {
  UpdateFade();
  Refill();
}

// Ignored when nothing plays or a fade-out is already under way, so repeated calls do not restart
// the curve.
void MusicStream::FadeOut(int32_t, int32_t seconds) {
  plat::SoundVoice* ring = Voice(0);
  if (!ring || !IsPlaying(0) || fade_state_ == 2) return;
  fade_state_ = 2;
  start_level_ = GetVolume(0);
  if (seconds < 1) {
    // Less than a second: no steps at all, the next refill ends it.
    fade_running_ = false;
    fade_level_ = plat::kVolumeMin;
    ring->SetVolume(plat::kVolumeMin);
    return;
  }
  fade_seconds_ = seconds;
  // The curve advances in whole degrees: 3 seconds give 33 ms per degree. The cap keeps huge
  // durations within 32 bits.
  ms_per_degree_ = static_cast<uint32_t>(std::min<int64_t>(int64_t{seconds} * 1000 / 90, 0xFFFFFFFF));
  last_tick_ = plat::TimeMs();
  elapsed_ = 0;
  fade_running_ = true;
}

void MusicStream::FadeIn(int32_t, int32_t seconds) {
  plat::SoundVoice* ring = Voice(0);
  if (!ring) return;
  fade_state_ = 1;
  start_level_ = 0;
  if (seconds < 1) {
    fade_state_ = 0;
    fade_running_ = false;
    fade_level_ = start_level_;
    ring->SetVolume(start_level_);
    return;
  }
  // One step above the minimum on purpose: Refill takes a volume at kVolumeMin for a finished
  // fade-out and would stop the music.
  fade_level_ = -9999;
  ring->SetVolume(-9999);
  fade_seconds_ = seconds;
  ms_per_degree_ = static_cast<uint32_t>(std::min<int64_t>(int64_t{seconds} * 1000 / 90, 0xFFFFFFFF));
  last_tick_ = plat::TimeMs();
  elapsed_ = 0;
  fade_running_ = true;
}

void MusicStream::UpdateFade() {
  if (!fade_running_ || ms_per_degree_ == 0) return;
  plat::SoundVoice* ring = Voice(0);
  if (!ring) return;
  const uint32_t now = plat::TimeMs();
  // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFFFB to 5 is 10.
  elapsed_ += now - last_tick_;
  last_tick_ = now;
  uint32_t degrees = elapsed_ / ms_per_degree_;
  int32_t level;
  if (fade_state_ == 2) {
    // Past 91 degrees the cosine would climb again after a long gap.
    degrees = std::min<uint32_t>(degrees, 91);
    // From level 0, degree 90 gives about -9997 and degree 91 about -10171, which the clamp raises
    // to kVolumeMin. The last degree is therefore needed for Refill to see the end; fade_running_
    // stays set until then.
    const double c = std::cos(static_cast<float>(degrees) * 0.01745f);
    level = static_cast<int32_t>(c * (start_level_ + 10000.0) - 10000.0);
  } else {
    // Rises from -9999 to the start level along the mirrored quarter cosine.
    if (degrees >= 90) {
      level = start_level_;
      fade_running_ = false;
      fade_state_ = 0;
    } else {
      // With start level 0 this begins at -9999 and stands at about -5001 at 60 degrees.
      const double c = std::cos(static_cast<float>(degrees) * 0.01745f);
      level = start_level_ - static_cast<int32_t>(c * (start_level_ + 9999.0));
    }
  }
  fade_level_ = level;
  ring->SetVolume(std::clamp(level, plat::kVolumeMin, plat::kVolumeMax));
}

// Blocks the caller for up to about a second while the buffer cannot be restored. A restored
// buffer has lost its sound, so it is filled again; a ring that was not lost is left as it is.
int MusicStream::RestoreIfLost() {
  plat::SoundVoice* ring = Voice(0);
  if (!ring) return 0;
  uint32_t status = 0;
  ring->GetStatus(&status);
  if (!(status & plat::kStatusBufferLost)) return 1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (ring->Restore() != plat::kDsErrBufferLost) break;
    plat::SleepMs(10);
  }
  return Prefill();
}

// Fills the whole ring from the current place in the stream. The next write goes to position 0,
// which becomes due once the first segment has been played, leaving fifteen segments still ahead.
int MusicStream::Prefill() {
  plat::SoundVoice* ring = Voice(0);
  if (!ring || ring_size_ == 0) return 0;
  if (kind_ == 2 && !decode_) {
    for (int attempt = 0; attempt < 10 && !decode_; ++attempt) {
      // As large as the ring because the prefill decodes all of it at once; later refills use only
      // the first segment's worth.
      decode_.reset(new (std::nothrow) uint8_t[ring_size_]);
      if (!decode_) plat::SleepMs(2);
    }
    if (!decode_) return 0;
  }
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  if (plat::SoundFailed(ring->Lock(0, 0, &p1, &n1, &p2, &n2, plat::kLockEntireBuffer))) return 0;
  if (kind_ == 2) {
    while (!segment_ready_ && !end_reached_) {
      if (!DecodeStep(ring_size_)) break;
    }
  }
  CopyDecoded(static_cast<uint8_t*>(p1), n1);
  ring->Unlock(p1, n1, nullptr, 0);
  write_pos_ = 0;
  return 1;
}

// Reports and counts at most one segment per call; a delay of several is caught up by the
// following ticks, which come faster than segments pass.
int MusicStream::SegmentDue() {
  plat::SoundVoice* ring = Voice(0);
  if (!ring || ring_size_ == 0) return 0;
  uint32_t play = 0;
  ring->GetCurrentPosition(&play, nullptr);
  // The distance is taken round the ring: counted 661500 and play 10000 in a ring of 705600 gives
  // 54100, so a 44100 segment is due and the count moves on to 0.
  const uint64_t distance = (uint64_t{play} + ring_size_ - counted_pos_) % ring_size_;
  if (distance < segment_size_) return 0;
  ++segments_played_;
  counted_pos_ = static_cast<uint32_t>((uint64_t{counted_pos_} + segment_size_) % ring_size_);
  return 1;
}

void MusicStream::Refill() {
  plat::SoundVoice* ring = Voice(0);
  if (!ring || ring_size_ == 0) return;
  int32_t level = 0;
  ring->GetVolume(&level);
  // This tests the volume itself, so a level of kVolumeMin set in any other way ends the stream
  // too.
  if (level <= plat::kVolumeMin) {
    // A finished fade-out.
    StopTimerAndRing();
    // Stop takes up a waiting resume request; a looping stream without one is rewound for a later
    // start.
    if (resume_name_.Length() > 0 || play_mode_ == 1) {
      Stop(0);
    } else {
      Rewind();
    }
    fade_running_ = false;
    last_tick_ = elapsed_ = ms_per_degree_ = 0;
    fade_seconds_ = 0;
    fade_state_ = 0;
    return;
  }
  // Called for its effect, not its result: it starts a new pass in the position count when a loop
  // has gone past the length, before SegmentDue counts on.
  GetPositionMs(0);
  if (!SegmentDue()) return;
  void* p1 = nullptr;
  void* p2 = nullptr;
  uint32_t n1 = 0;
  uint32_t n2 = 0;
  if (plat::SoundFailed(ring->Lock(write_pos_, segment_size_, &p1, &n1, &p2, &n2, 0))) return;
  if (kind_ == 2) {
    while (!segment_ready_ && !end_reached_) {
      if (!DecodeStep(segment_size_)) break;
    }
  }
  const uint32_t total = n1 + n2;
  if (n2 == 0) {
    CopyDecoded(static_cast<uint8_t*>(p1), n1);
  } else {
    // A segment across the end of the ring is filled as one piece.
    segment_scratch_.resize(total);
    CopyDecoded(segment_scratch_.data(), total);
    std::memcpy(p1, segment_scratch_.data(), n1);
    std::memcpy(p2, segment_scratch_.data() + n1, n2);
  }
  ring->Unlock(p1, n1, p2, n2);
  write_pos_ = static_cast<uint32_t>((uint64_t{write_pos_} + total) % ring_size_);
}

uint32_t MusicStream::DataEnd() const {
  // A data size that reaches past stream_end_ is cut there; the sum is made in 64 bits so that it
  // cannot wrap.
  return static_cast<uint32_t>(std::min<uint64_t>(uint64_t{data_start_} + data_size_, stream_end_));
}

uint32_t MusicStream::ReadData(uint8_t* target, uint32_t n) {
  if (!stream_file_ || !stream_file_->IsOpen()) return 0;
  const uint32_t pos = stream_file_->Position();
  const uint32_t end = DataEnd();
  if (pos >= end) return 0;
  return ReadStream(target, std::min(n, end - pos));
}

void MusicStream::SilenceFill(uint8_t* target, uint32_t length) const {
  // 8-bit PCM is unsigned with its middle at 0x80, while 16-bit silence is 0.
  std::memset(target, format_.bits_per_sample == 8 ? 0x80 : 0, length);
}

// Counts calls from the block in which the data ended. Seventeen calls are counted and the
// eighteenth stops, more than the 16 segments of a full round, so the last sound is heard before
// the ring halts. Rewind then leaves the stream ready to be started again.
void MusicStream::CountEndRefill() {
  if (end_refills_ > kEndRefillLimit) {
    StopTimerAndRing();
    end_refills_ = 0;
    Rewind();
  } else {
    ++end_refills_;
  }
}

void MusicStream::CopyDecoded(uint8_t* target, uint32_t length) {
  if (!target || length == 0) return;
  // Silence goes in first, so whatever the reads below do not cover stays quiet instead of
  // repeating old sound.
  SilenceFill(target, length);
  if (kind_ == 1) {
    uint32_t got = 0;
    if (!end_reached_) got = ReadData(target, length);
    const uint32_t pos = stream_file_ ? stream_file_->Position() : 0;
    // A block that ends exactly with the data also counts as the end; when looping, the jump to
    // the loop point then happens in the next call.
    if (got == length && pos < DataEnd()) return;
    // The data has ended here (or the file is shorter than it claimed).
    end_reached_ = 1;
    if (play_mode_ == 2) {
      const uint32_t loop_point = data_start_ + loop_start_;
      uint32_t at = got;
      if (loop_point < DataEnd()) {
        // The loop point follows the last sample; a loop shorter than the
        // block repeats within it.
        while (at < length) {
          if (stream_file_->Seek(loop_point) != kOk) break;
          const uint32_t n = ReadData(target + at, length - at);
          if (n == 0) break;
          at += n;
          // For a block of 44100 with 30000 read and a loop of 10000 bytes, the first round
          // reaches 40000 and the data's end, and the second reads 4100 and leaves here.
          if (stream_file_->Position() < DataEnd()) break;
        }
      }
      // Left set, the next block would skip its read and jump to the loop point again.
      end_reached_ = 0;
    } else {
      CountEndRefill();
    }
    return;
  }
  if (kind_ == 2 && decode_) {
    const uint32_t n = std::min(length, ring_size_);
    std::memcpy(target, decode_.get(), n);
    // Releases the buffer, so that the next refill decodes a new segment.
    segment_ready_ = 0;
    if (end_reached_ && play_mode_ != 2) {
      // What was decoded has now been played; later refills are silence.
      segment_ready_ = 1;
      // With segment_ready_ still set, the decode loops are skipped and this silence is copied
      // each time until CountEndRefill stops the ring.
      SilenceFill(decode_.get(), ring_size_);
      CountEndRefill();
    }
  }
}

// One block holds kBlockValues values, so samples times channels must not exceed that; the same
// bound lets the remainder fit in carry_.
void MusicStream::ConvertAndAppend(float** pcm, int samples, uint32_t wanted) {
  int16_t block[VorbisState::kBlockValues];
  vorbis_.Convert(pcm, samples, block);
  vorbis_.Consume(samples);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(block);
  uint32_t len = static_cast<uint32_t>(samples) * format_.channels * 2;
  // Dropped bytes count as decoded but not as emitted, so a pass that lies wholly before the loop
  // start counts as empty. Skipping 10000 bytes takes all of an 8192-byte block and 1808 of the
  // next.
  if (skip_bytes_ > 0) {
    const uint32_t drop = static_cast<uint32_t>(std::min<uint64_t>(skip_bytes_, len));
    skip_bytes_ -= drop;
    decoded_bytes_ += drop;
    src += drop;
    len -= drop;
    if (len == 0) return;
  }
  decoded_bytes_ += len;
  emitted_in_pass_ += len;
  if (fill_ + len < wanted) {
    std::memcpy(decode_.get() + fill_, src, len);
    fill_ += len;
    return;
  }
  // What does not fit waits in carry_: with 40960 of 44100 bytes filled, a block of 8192 gives
  // 3140 now and 5052 to the next segment. An exact fit carries 0.
  const uint32_t fits = wanted - fill_;
  std::memcpy(decode_.get() + fill_, src, fits);
  carry_len_ = len - fits;
  std::memcpy(carry_, src + fits, carry_len_);
  segment_ready_ = 1;
  fill_ = 0;
}

void MusicStream::EndOfOgg() {
  // Played once: what was decoded of the last segment still plays.
  end_reached_ = 1;
  segment_ready_ = 1;
  if (decode_ && fill_ < ring_size_) {
    // Cleared to the end of the ring and not just of the segment, because Prefill copies the whole
    // buffer.
    std::memset(decode_.get() + fill_, 0, ring_size_ - fill_);
  }
  fill_ = 0;
}

// Does one small step, and callers repeat it until segment_ready_ or end_reached_ is set. Sources
// are tried from nearest to farthest: carried bytes, decoded samples, a packet, a page, then more
// of the file. True means the work may go on, not that bytes were added; false means the stream
// has ended or cannot be decoded.
bool MusicStream::DecodeStep(uint32_t wanted) {
  if (format_.channels == 0 || !decode_ || !vorbis_.Ready() || wanted == 0 ||
      wanted > ring_size_) {
    EndOfOgg();
    return false;
  }
  // A carry exists only after a completed segment, when fill_ is 0, so writing at the start
  // overwrites nothing.
  if (carry_len_ > 0) {
    std::memcpy(decode_.get(), carry_, carry_len_);
    fill_ = carry_len_;
    carry_len_ = 0;
    // A carry can exceed a small segment: 7000 bytes with 5512 wanted complete it and leave 1488.
    if (fill_ >= wanted) {
      carry_len_ = fill_ - wanted;
      std::memmove(carry_, decode_.get() + wanted, carry_len_);
      segment_ready_ = 1;
      fill_ = 0;
      return true;
    }
  }
  float** pcm = nullptr;
  // Samples still waiting from the last packet come first.
  const int pending = vorbis_.PendingBlock(&pcm);
  if (pending > 0) {
    ConvertAndAppend(pcm, pending, wanted);
    return true;
  }
  if (vorbis_.NextPacket() == 1) {
    // The samples made here are fetched by PendingBlock in the next step.
    vorbis_.Synthesize();
    return true;
  }
  if (ReadPage()) return true;
  if (ReadChunk()) return true;
  // The data has ended.
  if (play_mode_ != 2) {
    EndOfOgg();
    return false;
  }
  // A pass that gave nothing would restart forever.
  if (emitted_in_pass_ == 0 || !ResetDecoder()) {
    // Changing to a single play lets CopyDecoded count the silent refills and stop the ring.
    play_mode_ = 1;
    EndOfOgg();
    return false;
  }
  // The decoder restarts at the beginning of the music, so everything before the loop point is
  // decoded and dropped.
  skip_bytes_ = loop_start_;
  return true;
}

void MusicStream::VorbisDecode(uint32_t wanted) { DecodeStep(wanted); }

int MusicStream::ReadPage() { return vorbis_.SubmitPage(); }

int MusicStream::ReadChunk() { return FeedChunk() ? 1 : 0; }

// Clearing loses the decoder's setup, so the headers are read again. fill_ and the bytes already
// in decode_ are kept, which lets a loop continue in the middle of a segment without a gap.
int MusicStream::ResetDecoder() {
  decoded_bytes_ = 0;
  emitted_in_pass_ = 0;
  vorbis_.Clear();
  if (!stream_file_ || stream_file_->Seek(ogg_data_start_) != kOk) return 0;
  return ReadVorbisHeaders();
}

void MusicStream::Rewind() {
  plat::SoundVoice* ring = Voice(0);
  if (ring) ring->Stop();
  segments_played_ = fill_ = write_pos_ = pass_base_ = counted_pos_ = 0;
  end_reached_ = 0;
  end_refills_ = 0;
  carry_len_ = 0;
  if (ring) {
    ring->SetCurrentPosition(0);
    // After a fade-out the ring is at the minimum; left there, the first refill of the next start
    // would stop it again.
    ring->SetVolume(std::clamp(resume_level_, plat::kVolumeMin, plat::kVolumeMax));
  }
  if (segment_size_ > 0) tail_length_ = segment_size_ - data_size_ % segment_size_;
  if (kind_ == 1 && stream_file_) {
    // Both kinds restart at the loop start: WAVE by a seek, Ogg by decoding from the beginning and
    // dropping the bytes before it.
    stream_file_->Seek(data_start_ + loop_start_);
  } else if (kind_ == 2) {
    ResetDecoder();
    skip_bytes_ = loop_start_;
  }
  // The end of a single play leaves this set, which would keep the next prefill from decoding.
  segment_ready_ = 0;
}

// Also updates state: in a looping stream, going past the length starts a new pass at the current
// play position.
uint32_t MusicStream::GetPositionMs(int32_t voice) {
  plat::SoundVoice* ring = Voice(voice);
  if (voice != 0 || !ring || ring_size_ == 0 || format_.avg_bytes_per_sec == 0) return 0;
  uint32_t play = 0;
  ring->GetCurrentPosition(&play, nullptr);
  const uint64_t offset = (uint64_t{ring_size_} - pass_base_ + play) % ring_size_;
  // Full rounds plus the place in the current one: 20 segments played and play at 200000 in a ring
  // of 705600 is 905600 bytes, or 5133 ms at 176400 bytes a second.
  const uint64_t bytes = uint64_t{segments_played_ / kSegments} * ring_size_ + offset;
  const double ms_exact = static_cast<double>(bytes) / format_.avg_bytes_per_sec * 1000.0;
  const int64_t ms = static_cast<int64_t>(std::min(ms_exact, 2147483647.0));
  last_position_ms_ = static_cast<int32_t>(ms);
  if (ms > length_ms_) {
    if (play_mode_ != 2) {
      last_position_ms_ = length_ms_;
    } else {
      segments_played_ = 0;
      // Equals the play position, so the time counts from 0 again.
      pass_base_ = static_cast<uint32_t>((offset + pass_base_) % ring_size_);
      tail_length_ = segment_size_ - static_cast<uint32_t>(offset % segment_size_);
      if (offset == data_size_) {
        pass_base_ = 0;
        tail_length_ = 0;
        segments_played_ = 0;
      }
    }
  }
  return static_cast<uint32_t>(last_position_ms_);
}

// Without a resume request this just halts. With one, a file that does not open or a ring that
// cannot be made leaves the stream stopped.
void MusicStream::Stop(int32_t) {
  StopTimerAndRing();
  if (resume_name_.Length() <= 0) return;
  // Continue with the requested file in this same object.
  String name = String::StringFromText(resume_name_.Data());
  // Copied out first, because ResetStreamFields clears the request.
  const int32_t level = resume_level_;
  const int32_t loop = resume_loop_;
  resume_name_.Assign("");
  decode_.reset();
  SoundBuffer::Release();
  ResetFields();
  ResetStreamFields();
  if (!name.Data() || !OpenStream(name.Data())) return;
  if (CreateVoice(device_) != 0) return;
  if (loop == 1) {
    PlayLoop(0, 0);
  } else {
    Play(0);
  }
  // Set last because the ring is new and does not have the old one's volume.
  SetVolume(0, level);
}

// Accepted but ignored: a stream keeps its place.
void MusicStream::Seek(int32_t, int32_t) {}

// The timer keeps running, so a fade still moves, but no segment falls due while the play position
// stands still. ResumeLoop goes on from there.
void MusicStream::StopBuffer(int32_t) {
  if (plat::SoundVoice* ring = Voice(0)) ring->Stop();
}

void MusicStream::ResumeLoop(int32_t, int32_t) {
  if (plat::SoundVoice* ring = Voice(0)) ring->Play(plat::kPlayLooping);
}
