// The fake sound backend: mixing driven by the virtual clock.
#include <algorithm>

#include "platform/clock.h"
#include "platform/fake/fake_sound.h"
#include "platform/sound_mixer.h"

namespace plat::fake {

namespace {

// Mixer core that produces sound only when asked to catch up with the clock. Callers of Advance
// hold the core's mutex.
class ClockCore : public mixer::Core {
 public:
  void Advance() override {
    const uint32_t now = TimeMs();
    // The first call only notes the time, so nothing is mixed for the time before the device
    // existed.
    if (!started_) {
      started_ = true;
      last_ms_ = now;
      return;
    }
    // The signed difference survives the 32-bit clock wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // After a step back last_ms_ stays, so mixing resumes once the clock passes that point again.
    const int32_t diff = static_cast<int32_t>(now - last_ms_);
    if (diff <= 0) return;  // a clock set back mixes nothing
    last_ms_ = now;
    total_ms_ += static_cast<uint64_t>(diff);
    // Worked out from the total, so rounding never builds up: 1 ms gives 44 frames, but ten such
    // steps give 441, not 440.
    const uint64_t due = total_ms_ * kMixRate / 1000;
    while (mixed_ < due) {
      // Pieces of at most 4096 frames bound the scratch buffer; a second takes ten full ones and
      // one of 3140.
      const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(due - mixed_, 4096));
      scratch_.resize(size_t{n} * 2);
      Render(scratch_.data(), n);
      if (capture) capture_buffer.insert(capture_buffer.end(), scratch_.begin(), scratch_.end());
      mixed_ += n;
    }
  }

  SoundResult LockResult() override { return lock_result; }

  uint64_t mixed() const { return mixed_; }

  SoundResult lock_result = kDsOk;
  bool capture = true;
  std::vector<int16_t> capture_buffer;

 private:
  bool started_ = false;
  uint32_t last_ms_ = 0;
  uint64_t total_ms_ = 0;
  uint64_t mixed_ = 0;
  std::vector<int16_t> scratch_;
};

}  // namespace

// Shared with the deletion callbacks of devices. The newest core is held weakly, so looking at the
// capture does not keep a core alive.
struct FakeSound::State {
  std::weak_ptr<ClockCore> newest;
  int live_devices = 0;
  SoundResult lock_result = kDsOk;
};

FakeSound::FakeSound() : state_(std::make_shared<State>()) {}
FakeSound::~FakeSound() = default;

SoundResult FakeSound::CreateDevice(std::unique_ptr<SoundDevice>* out) {
  if (!out) return kDsErrInvalidParam;
  out->reset();
  if (SoundFailed(create_result)) return create_result;
  auto core = std::make_shared<ClockCore>();
  // Taken over at creation: changing capture later affects only devices made afterwards.
  core->capture = capture;
  core->lock_result = state_->lock_result;
  {
    std::lock_guard<std::mutex> g(core->mutex);
    core->Advance();  // the clock starts now
  }
  state_->newest = core;
  ++state_->live_devices;
  // A device may be deleted after this FakeSound; the weak pointer then makes its callback do
  // nothing.
  std::weak_ptr<State> weak = state_;
  *out = mixer::MakeDevice(core, [weak] {
    if (auto s = weak.lock()) --s->live_devices;
  });
  return kDsOk;
}

std::vector<int16_t> FakeSound::Captured() {
  auto core = state_->newest.lock();
  if (!core) return {};
  std::lock_guard<std::mutex> g(core->mutex);
  core->Advance();
  return core->capture_buffer;
}

void FakeSound::ClearCapture() {
  auto core = state_->newest.lock();
  if (!core) return;
  std::lock_guard<std::mutex> g(core->mutex);
  core->Advance();
  core->capture_buffer.clear();
}

uint64_t FakeSound::FramesMixed() {
  auto core = state_->newest.lock();
  if (!core) return 0;
  std::lock_guard<std::mutex> g(core->mutex);
  core->Advance();
  return core->mixed();
}

void FakeSound::Pump() {
  auto core = state_->newest.lock();
  if (!core) return;
  std::lock_guard<std::mutex> g(core->mutex);
  core->Advance();
}

std::vector<FakeVoiceInfo> FakeSound::Voices() {
  std::vector<FakeVoiceInfo> list;
  auto core = state_->newest.lock();
  if (!core) return list;
  std::lock_guard<std::mutex> g(core->mutex);
  core->Advance();
  for (const mixer::VoiceState* v : core->voices) {
    FakeVoiceInfo info;
    info.format = v->format;
    info.flags = v->flags;
    info.bytes = static_cast<uint32_t>(v->data.size());
    // The upper 32 bits of the position are whole frames: frame 100 with 4-byte blocks is byte
    // 400.
    info.play_cursor = static_cast<uint32_t>(v->position >> 32) * v->format.block_align;
    info.playing = v->playing;
    info.looping = v->looping;
    info.volume = v->volume;
    info.pan = v->pan;
    info.frequency = v->frequency;
    list.push_back(info);
  }
  return list;
}

void FakeSound::SetLockResult(SoundResult result) {
  // Kept for devices made later, then applied to the newest one; older devices keep the result
  // they had.
  state_->lock_result = result;
  if (auto core = state_->newest.lock()) {
    std::lock_guard<std::mutex> g(core->mutex);
    core->lock_result = result;
  }
}

int FakeSound::LiveDevices() const { return state_->live_devices; }

}  // namespace plat::fake
