// The mixer: secondary buffers resampled to 44,100 Hz stereo and summed.
#include "platform/sound_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace plat {

bool IsPlayablePcm(const WaveFormat& f) {
  if (f.format_tag != kFormatPcm) return false;
  if (f.channels != 1 && f.channels != 2) return false;
  if (f.bits_per_sample != 8 && f.bits_per_sample != 16) return false;
  if (f.samples_per_sec < kFrequencyMin || f.samples_per_sec > kFrequencyMax) return false;
  if (f.block_align != f.channels * f.bits_per_sample / 8) return false;
  return f.avg_bytes_per_sec == uint32_t{f.block_align} * f.samples_per_sec;
}

}  // namespace plat

namespace plat::mixer {

int32_t GainQ16(int32_t level) {
  if (level <= kVolumeMin) return 0;
  if (level >= 0) return 65536;
  return static_cast<int32_t>(std::lround(std::pow(10.0, level / 2000.0) * 65536.0));
}

void VoiceState::UpdateGains() {
  // Panning attenuates the far side only.
  const int32_t left = volume - std::max(pan, 0);
  const int32_t right = volume + std::min(pan, 0);
  gain_left = GainQ16(left);
  gain_right = GainQ16(right);
}

void VoiceState::UpdateStep() { step = (uint64_t{frequency} << 32) / kMixRate; }

namespace {

template <int kChannels, int kBits>
inline void ReadFrame(const uint8_t* d, uint32_t idx, int32_t& l, int32_t& r) {
  if constexpr (kBits == 16) {
    const uint8_t* p = d + size_t{idx} * 2 * kChannels;
    int16_t a;
    std::memcpy(&a, p, 2);
    l = a;
    if constexpr (kChannels == 2) {
      int16_t b;
      std::memcpy(&b, p + 2, 2);
      r = b;
    } else {
      r = l;
    }
  } else {
    const uint8_t* p = d + size_t{idx} * kChannels;
    l = (int32_t{p[0]} - 128) * 256;
    if constexpr (kChannels == 2) {
      r = (int32_t{p[1]} - 128) * 256;
    } else {
      r = l;
    }
  }
}

// Moves a silent voice on without reading its samples.
void SkipVoice(VoiceState& v, uint32_t frames) {
  const uint64_t end = uint64_t{v.frames} << 32;
  uint64_t pos = v.position + v.step * frames;
  if (pos >= end) {
    if (v.looping) {
      pos %= end;
    } else {
      v.playing = false;
      pos = 0;
    }
  }
  v.position = pos;
}

template <int kChannels, int kBits>
void MixVoice(VoiceState& v, int32_t* acc, uint32_t frames) {
  const uint8_t* d = v.data.data();
  const uint32_t count = v.frames;
  const uint64_t end = uint64_t{count} << 32;
  const uint64_t step = v.step;
  const int32_t gl = v.gain_left;
  const int32_t gr = v.gain_right;
  uint64_t pos = v.position;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t idx = static_cast<uint32_t>(pos >> 32);
    const uint32_t frac = static_cast<uint32_t>(pos);
    int32_t l, r;
    ReadFrame<kChannels, kBits>(d, idx, l, r);
    if (frac != 0) {
      uint32_t next = idx + 1;
      if (next >= count) next = v.looping ? 0 : idx;
      int32_t l1, r1;
      ReadFrame<kChannels, kBits>(d, next, l1, r1);
      l += static_cast<int32_t>((int64_t{l1 - l} * frac) >> 32);
      r += static_cast<int32_t>((int64_t{r1 - r} * frac) >> 32);
    }
    acc[2 * i] += (l * gl) >> 16;
    acc[2 * i + 1] += (r * gr) >> 16;
    pos += step;
    if (pos >= end) {
      if (v.looping) {
        pos -= end;
        if (pos >= end) pos %= end;
      } else {
        v.playing = false;
        pos = 0;
        break;
      }
    }
  }
  v.position = pos;
}

void MixAny(VoiceState& v, int32_t* acc, uint32_t frames) {
  if (v.frames == 0) {
    v.playing = false;
    return;
  }
  if (v.gain_left == 0 && v.gain_right == 0) {
    SkipVoice(v, frames);
    return;
  }
  const bool stereo = v.format.channels == 2;
  if (v.format.bits_per_sample == 16) {
    stereo ? MixVoice<2, 16>(v, acc, frames) : MixVoice<1, 16>(v, acc, frames);
  } else {
    stereo ? MixVoice<2, 8>(v, acc, frames) : MixVoice<1, 8>(v, acc, frames);
  }
}

}  // namespace

void Core::Render(int16_t* out, uint32_t frames) {
  constexpr uint32_t kChunk = 4096;
  if (accumulator_.size() < kChunk * 2) accumulator_.resize(kChunk * 2);
  while (frames > 0) {
    const uint32_t n = std::min(frames, kChunk);
    int32_t* acc = accumulator_.data();
    std::fill(acc, acc + n * 2, 0);
    for (VoiceState* v : voices) {
      if (v->playing) MixAny(*v, acc, n);
    }
    for (uint32_t i = 0; i < n * 2; ++i) {
      out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
    }
    out += n * 2;
    frames -= n;
  }
}

namespace {

class Voice : public SoundVoice {
 public:
  Voice(std::shared_ptr<Core> core, VoiceState state) : core_(std::move(core)), state_(std::move(state)) {
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->voices.push_back(&state_);
  }
  ~Voice() override {
    std::lock_guard<std::mutex> g(core_->mutex);
    auto& v = core_->voices;
    v.erase(std::remove(v.begin(), v.end(), &state_), v.end());
  }

  SoundResult GetStatus(uint32_t* status) override {
    if (!status) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    *status = 0;
    if (state_.playing) *status = kStatusPlaying | (state_.looping ? kStatusLooping : 0);
    return kDsOk;
  }

  SoundResult GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    const uint32_t p = Cursor();
    if (play) *play = p;
    if (write) *write = p;
    return kDsOk;
  }

  SoundResult SetCurrentPosition(uint32_t position) override {
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    const uint32_t frame = position / state_.format.block_align;
    if (frame >= state_.frames) return kDsErrInvalidParam;
    state_.position = uint64_t{frame} << 32;
    return kDsOk;
  }

  SoundResult Lock(uint32_t offset, uint32_t bytes, void** region1, uint32_t* bytes1,
                   void** region2, uint32_t* bytes2, uint32_t flags) override {
    if (!region1 || !bytes1) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    if (SoundFailed(core_->LockResult())) return core_->LockResult();
    if (locked_) return kDsErrInvalidCall;
    const uint32_t size = static_cast<uint32_t>(state_.data.size());
    if (flags & kLockEntireBuffer) {
      offset = 0;
      bytes = size;
    } else {
      if (flags & kLockFromWriteCursor) offset = Cursor();
      if (offset >= size || bytes == 0 || bytes > size) return kDsErrInvalidParam;
    }
    const uint32_t first = std::min(bytes, size - offset);
    const uint32_t second = bytes - first;
    if (second > 0 && (!region2 || !bytes2)) return kDsErrInvalidParam;
    try {
      staging_.resize(bytes);
    } catch (const std::bad_alloc&) {
      return kDsErrOutOfMemory;
    }
    std::memcpy(staging_.data(), state_.data.data() + offset, first);
    if (second > 0) std::memcpy(staging_.data() + first, state_.data.data(), second);
    *region1 = staging_.data();
    *bytes1 = first;
    if (region2) *region2 = second > 0 ? staging_.data() + first : nullptr;
    if (bytes2) *bytes2 = second;
    locked_ = true;
    lock_offset_ = offset;
    lock_first_ = first;
    lock_second_ = second;
    return kDsOk;
  }

  SoundResult Unlock(void* region1, uint32_t bytes1, void* region2, uint32_t bytes2) override {
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    if (!locked_) return kDsErrInvalidCall;
    locked_ = false;
    const bool bad_first = region1 != staging_.data() || bytes1 > lock_first_;
    const bool bad_second =
        bytes2 > 0 && (region2 != staging_.data() + lock_first_ || bytes2 > lock_second_);
    SoundResult result = kDsErrInvalidParam;
    if (!bad_first && !bad_second) {
      std::memcpy(state_.data.data() + lock_offset_, staging_.data(), bytes1);
      if (bytes2 > 0) std::memcpy(state_.data.data(), staging_.data() + lock_first_, bytes2);
      result = kDsOk;
    }
    // Whole-buffer locks of long sounds should not pin a second copy.
    if (staging_.capacity() > (1u << 20)) std::vector<uint8_t>().swap(staging_);
    return result;
  }

  SoundResult Play(uint32_t flags) override {
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    state_.playing = true;
    state_.looping = (flags & kPlayLooping) != 0;
    return kDsOk;
  }

  SoundResult Stop() override {
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    state_.playing = false;
    return kDsOk;
  }

  SoundResult SetVolume(int32_t level) override {
    if (!(state_.flags & kBufCtrlVolume)) return kDsErrControlUnavail;
    if (level < kVolumeMin || level > kVolumeMax) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    state_.volume = level;
    state_.UpdateGains();
    return kDsOk;
  }
  SoundResult GetVolume(int32_t* level) override {
    if (!level) return kDsErrInvalidParam;
    if (!(state_.flags & kBufCtrlVolume)) return kDsErrControlUnavail;
    std::lock_guard<std::mutex> g(core_->mutex);
    *level = state_.volume;
    return kDsOk;
  }

  SoundResult SetPan(int32_t pan) override {
    if (!(state_.flags & kBufCtrlPan)) return kDsErrControlUnavail;
    if (pan < kPanLeft || pan > kPanRight) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    state_.pan = pan;
    state_.UpdateGains();
    return kDsOk;
  }
  SoundResult GetPan(int32_t* pan) override {
    if (!pan) return kDsErrInvalidParam;
    if (!(state_.flags & kBufCtrlPan)) return kDsErrControlUnavail;
    std::lock_guard<std::mutex> g(core_->mutex);
    *pan = state_.pan;
    return kDsOk;
  }

  SoundResult SetFrequency(uint32_t hz) override {
    if (!(state_.flags & kBufCtrlFrequency)) return kDsErrControlUnavail;
    if (hz == kFrequencyOriginal) hz = state_.format.samples_per_sec;
    if (hz < kFrequencyMin || hz > kFrequencyMax) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    state_.frequency = hz;
    state_.UpdateStep();
    return kDsOk;
  }
  SoundResult GetFrequency(uint32_t* hz) override {
    if (!hz) return kDsErrInvalidParam;
    if (!(state_.flags & kBufCtrlFrequency)) return kDsErrControlUnavail;
    std::lock_guard<std::mutex> g(core_->mutex);
    *hz = state_.frequency;
    return kDsOk;
  }

  SoundResult Restore() override { return kDsOk; }

  SoundResult SetFX(uint32_t count, const SoundEffectKind* kinds, uint32_t* results) override {
    if (!(state_.flags & kBufCtrlFx)) return kDsErrControlUnavail;
    if (count > 0 && !kinds) return kDsErrInvalidParam;
    std::lock_guard<std::mutex> g(core_->mutex);
    core_->Advance();
    if (state_.playing || locked_) return kDsErrInvalidCall;
    if (count == 0) return kDsOk;
    if (results) std::fill(results, results + count, 0u);
    return kDsErrUnsupported;
  }
  SoundResult GetEffect(uint32_t, std::unique_ptr<SoundEffect>* out) override {
    if (out) out->reset();
    return kDsErrObjectNotFound;
  }
  SoundResult Get3D(std::unique_ptr<Sound3DVoice>* out) override {
    if (out) out->reset();
    return kDsErrNoInterface;
  }

 private:
  uint32_t Cursor() const {
    return static_cast<uint32_t>(state_.position >> 32) * state_.format.block_align;
  }

  std::shared_ptr<Core> core_;
  VoiceState state_;
  std::vector<uint8_t> staging_;
  bool locked_ = false;
  uint32_t lock_offset_ = 0;
  uint32_t lock_first_ = 0;
  uint32_t lock_second_ = 0;
};

class Primary : public PrimarySoundBuffer {
 public:
  explicit Primary(uint32_t level) : level_(level) {}
  SoundResult SetFormat(const WaveFormat& format) override {
    if (level_ < kCoopPriority) return kDsErrPrioLevelNeeded;
    return IsPlayablePcm(format) ? kDsOk : kDsErrBadFormat;
  }
  SoundResult GetListener(std::unique_ptr<Sound3DListener>* out) override {
    if (out) out->reset();
    return kDsErrNoInterface;
  }

 private:
  uint32_t level_;
};

class Device : public SoundDevice {
 public:
  Device(std::shared_ptr<Core> core, std::function<void()> on_destroy)
      : core_(std::move(core)), on_destroy_(std::move(on_destroy)) {}
  ~Device() override {
    if (on_destroy_) on_destroy_();
  }

  SoundResult SetCooperativeLevel(void*, uint32_t level) override {
    if (level < kCoopNormal || level > kCoopWritePrimary) return kDsErrInvalidParam;
    level_ = level;
    return kDsOk;
  }

  SoundResult CreatePrimaryBuffer(const BufferDesc& desc,
                                  std::unique_ptr<PrimarySoundBuffer>* out) override {
    if (!out) return kDsErrInvalidParam;
    out->reset();
    if (!(desc.flags & kBufPrimary) || desc.bytes != 0 || desc.format) return kDsErrInvalidParam;
    if (level_ == 0) return kDsErrInvalidCall;
    *out = std::make_unique<Primary>(level_);
    return kDsOk;
  }

  SoundResult CreateBuffer(const BufferDesc& desc, std::unique_ptr<SoundVoice>* out) override {
    if (!out) return kDsErrInvalidParam;
    out->reset();
    if (desc.flags & kBufPrimary) return kDsErrInvalidParam;
    if (!desc.format) return kDsErrInvalidParam;
    if (!IsPlayablePcm(*desc.format)) return kDsErrBadFormat;
    if (desc.bytes < kBufferBytesMin || desc.bytes > kBufferBytesMax ||
        desc.bytes < desc.format->block_align) {
      return kDsErrInvalidParam;
    }
    VoiceState s;
    s.format = *desc.format;
    s.format.extra_size = 0;
    s.flags = desc.flags;
    try {
      s.data.assign(desc.bytes, s.format.bits_per_sample == 8 ? 0x80 : 0);
    } catch (const std::bad_alloc&) {
      return kDsErrOutOfMemory;
    }
    s.frames = desc.bytes / s.format.block_align;
    s.frequency = s.format.samples_per_sec;
    s.UpdateStep();
    s.UpdateGains();
    *out = std::make_unique<Voice>(core_, std::move(s));
    return kDsOk;
  }

 private:
  std::shared_ptr<Core> core_;
  std::function<void()> on_destroy_;
  uint32_t level_ = 0;
};

}  // namespace

std::unique_ptr<SoundDevice> MakeDevice(std::shared_ptr<Core> core,
                                        std::function<void()> on_destroy) {
  return std::make_unique<Device>(std::move(core), std::move(on_destroy));
}

}  // namespace plat::mixer
