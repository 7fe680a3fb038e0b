// The SDL backend on SDL's dummy audio driver: its thread pulls the mix in
// real time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/sound.h"

namespace {

using namespace plat;

TEST(SdlSound, DummyDriverPlaysAndShutsDownExplicitly) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  SetSoundBackend(nullptr);
  std::unique_ptr<SoundDevice> device;
  ASSERT_EQ(CreateSoundDevice(&device), kDsOk);
  ASSERT_EQ(device->SetCooperativeLevel(nullptr, kCoopPriority), kDsOk);
  const WaveFormat f = PcmFormat(2, 44100, 16);
  BufferDesc d;
  d.flags = kBufCtrlVolume | kBufCtrlFrequency | kBufCtrlPan;
  d.bytes = 176400;
  d.format = &f;
  std::unique_ptr<SoundVoice> voice;
  ASSERT_EQ(device->CreateBuffer(d, &voice), kDsOk);
  ASSERT_EQ(voice->Play(kPlayLooping), kDsOk);
  uint32_t play = 0;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (play == 0 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    voice->GetCurrentPosition(&play, nullptr);
  }
  EXPECT_GT(play, 0u);
  ShutdownSound();
  // After the shutdown the buffer and the device still go away cleanly.
  uint32_t status = 0;
  EXPECT_EQ(voice->GetStatus(&status), kDsOk);
  voice.reset();
  device.reset();
  ShutdownSound();  // nothing left to close
}

}  // namespace
