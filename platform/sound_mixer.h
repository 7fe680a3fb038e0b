// The mixer behind every sound backend. Backends differ only in who pulls
// the output: SDL's audio thread, or the fake on the virtual clock.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound.h"

namespace plat::mixer {

// Q16 gain of a level in hundredths of a decibel: 10^(level/2000), 0 at or
// below -10000.
int32_t GainQ16(int32_t level);

// Playback state of one secondary buffer, guarded by the core's mutex.
struct VoiceState {
  WaveFormat format;
  uint32_t flags = 0;
  std::vector<uint8_t> data;
  uint32_t frames = 0;      // whole sample frames in data
  uint64_t position = 0;    // frames, 32.32 fixed point
  uint64_t step = 1ull << 32;
  bool playing = false;
  bool looping = false;
  int32_t volume = 0;
  int32_t pan = 0;
  uint32_t frequency = 0;   // Hz in force
  int32_t gain_left = 65536;
  int32_t gain_right = 65536;

  void UpdateGains();
  void UpdateStep();
};

class Core {
 public:
  virtual ~Core() = default;

  // Called with the mutex held at the start of every device and buffer
  // operation: the fake mixes up to the virtual clock here.
  virtual void Advance() {}
  // What a lock answers before it looks at its arguments; the fake can make
  // locks fail.
  virtual SoundResult LockResult() { return kDsOk; }

  // Mixes frames of interleaved stereo into out (mutex held). Buffers played
  // once stop at their end.
  void Render(int16_t* out, uint32_t frames);

  std::mutex mutex;
  std::vector<VoiceState*> voices;  // registered while alive

 private:
  std::vector<int32_t> accumulator_;
};

// The device and buffer objects shared by the backends; on_destroy runs when
// the device is deleted (the SDL backend closes its output there).
std::unique_ptr<SoundDevice> MakeDevice(std::shared_ptr<Core> core,
                                        std::function<void()> on_destroy = {});

}  // namespace plat::mixer
