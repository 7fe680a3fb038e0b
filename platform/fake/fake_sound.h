// Sound backend for tests: the mixer runs on the virtual clock. Before every
// device or buffer operation (and before the capture is read) it mixes the
// frames due since the last one, 44.1 per virtual millisecond, into a
// capture buffer that a test can compare sample by sample.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sound.h"

namespace plat::fake {

// What a test can see of one live secondary buffer.
struct FakeVoiceInfo {
  WaveFormat format;
  uint32_t flags = 0;
  uint32_t bytes = 0;
  uint32_t play_cursor = 0;
  bool playing = false;
  bool looping = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;
};

class FakeSound : public SoundBackend {
 public:
  FakeSound();
  ~FakeSound() override;

  SoundResult CreateDevice(std::unique_ptr<SoundDevice>* out) override;

  // Failure injection: device creation, and every buffer lock while set.
  SoundResult create_result = kDsOk;
  void SetLockResult(SoundResult result);

  // Set false to mix without keeping the output (benchmarks).
  bool capture = true;

  // Mixes up to the clock, then returns every frame mixed into the capture
  // so far, interleaved left and right.
  std::vector<int16_t> Captured();
  void ClearCapture();
  // Frames mixed since the device was made.
  uint64_t FramesMixed();
  // Mixes up to the clock.
  void Pump();
  // The live buffers of the newest device, oldest first.
  std::vector<FakeVoiceInfo> Voices();
  // Devices made and not yet deleted.
  int LiveDevices() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace plat::fake
