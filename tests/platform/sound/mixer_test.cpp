// The mixer on the fake backend: every frame it produces is checked against
// the buffer data, so timing and levels are exact.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_sound.h"
#include "platform/sound.h"
#include "tests/support/scoped_install.h"

namespace {

using namespace plat;

// Drives sound devices and buffers on a fake backend and a fake clock, and compares the mixed
// output with the bytes put into the buffers. Time moves only when a test advances the clock, and
// the mix then grows by 44100 stereo frames per second, so 10 ms is exactly 441 frames. The usual
// path is to make a voice, fill it, clear the capture, play, advance and read the captured
// samples; clearing before Play makes sample 0 of the capture the first one played. Other tests
// check result codes, ranges, capability flags and lifetimes. Positions are counted in bytes,
// captured data in interleaved samples.
WaveFormat Pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  return PcmFormat(channels, rate, bits);
}

// Leaves out kBufCtrlFx, so a voice made with the default flags refuses SetFX.
constexpr uint32_t kAllCtrl = kBufCtrlVolume | kBufCtrlPan | kBufCtrlFrequency | kBufGlobalFocus;

// Members are destroyed in reverse order: the device goes first, then the scope that installed the
// fake backend, then the fake itself. sound_ must stay declared before sound_scope_, which holds
// its address, and the backend is in place before SetUp creates the device.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture installs no clock. It relies on the current one being a FakeClock; with another
    // kind the cast gives null and the assertion ends the setup.
    clock_ = dynamic_cast<fake::FakeClock*>(&Clock());
    ASSERT_NE(clock_, nullptr);
    ASSERT_EQ(CreateSoundDevice(&device_), kDsOk);
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, kCoopPriority), kDsOk);
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // The descriptor points at the caller's format, which may be a temporary: it lives until the
  // full call expression ends, long enough for CreateBuffer.
  std::unique_ptr<SoundVoice> MakeVoice(const WaveFormat& f, uint32_t bytes,
                                        uint32_t flags = kAllCtrl) {
    BufferDesc d;
    d.flags = flags;
    d.bytes = bytes;
    d.format = &f;
    std::unique_ptr<SoundVoice> v;
    EXPECT_EQ(device_->CreateBuffer(d, &v), kDsOk);
    return v;
  }

  // n must be the size of the whole buffer. The assertions return only from Fill, not from the
  // test that called it.
  static void Fill(SoundVoice& v, const void* bytes, uint32_t n) {
    void* p1;
    uint32_t n1;
    void* p2;
    uint32_t n2;
    // The entire-buffer flag makes the zero offset and length acceptable; without it a zero length
    // is refused, as LockMisuseIsRefused shows.
    ASSERT_EQ(v.Lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), kDsOk);
    ASSERT_EQ(n1, n);
    std::memcpy(p1, bytes, n);
    ASSERT_EQ(v.Unlock(p1, n1, p2, 0), kDsOk);
  }

  // Stereo 16-bit frames whose left and right samples are distinct ramps.
  static std::vector<int16_t> Ramp(uint32_t frames) {
    std::vector<int16_t> s(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) {
      // Runs from -10000 to 9999, so one voice cannot clip. The subtraction is unsigned and wraps
      // below zero, and the cast brings it back: frame 0 gives -10000, frame 1 gives -9993.
      // Neighbouring frames differ, so a slip by one frame shows.
      s[2 * i] = static_cast<int16_t>(i * 7 % 20000 - 10000);
      s[2 * i + 1] = static_cast<int16_t>(-(static_cast<int32_t>(i * 3 % 16000)));
    }
    return s;
  }

  fake::FakeClock* clock_ = nullptr;
  fake::FakeSound sound_;
  ScopedInstall<SoundBackend*> sound_scope_{&SetSoundBackend, &sound_};
  std::unique_ptr<SoundDevice> device_;
};

TEST(PcmFormat, PlayableFormats) {
  struct Case {
    WaveFormat f;
    bool ok;
  };
  WaveFormat float_tag = Pcm(2, 44100, 16);
  float_tag.format_tag = 3;
  WaveFormat bad_align = Pcm(2, 44100, 16);
  // A frame of two 16-bit channels takes 4 bytes, so an alignment of 2 contradicts the other
  // fields.
  bad_align.block_align = 2;
  WaveFormat bad_rate = Pcm(2, 44100, 16);
  // The consistent byte rate would be 4 * 44100 = 176400.
  bad_rate.avg_bytes_per_sec = 44100;
  WaveFormat three = Pcm(2, 44100, 16);
  // Alignment and byte rate are adjusted to match three channels, so only the channel count is
  // left to refuse.
  three.channels = 3;
  three.block_align = 6;
  three.avg_bytes_per_sec = 6 * 44100;
  // The rate limits are inclusive: 100 and 100000 Hz pass, 99 and 100001 do not.
  const Case cases[] = {
      {Pcm(2, 44100, 16), true},   {Pcm(1, 22050, 8), true},    {Pcm(1, 100, 16), true},
      {Pcm(2, 100000, 16), true},  {Pcm(2, 99, 16), false},     {Pcm(2, 100001, 16), false},
      {Pcm(2, 44100, 24), false},  {Pcm(0, 44100, 16), false},  {float_tag, false},
      {bad_align, false},          {bad_rate, false},           {three, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPlayablePcm(c.f), c.ok) << c.f.channels << " ch " << c.f.samples_per_sec << " Hz "
                                        << c.f.bits_per_sample << " bits tag " << c.f.format_tag;
  }
}

TEST_F(MixerTest, BufferCreationIsChecked) {
  const WaveFormat good = Pcm(2, 44100, 16);
  WaveFormat bad = good;
  bad.format_tag = 3;
  struct Case {
    uint32_t flags;
    uint32_t bytes;
    const WaveFormat* format;
    SoundResult result;
  };
  // Four bytes are one whole frame and the smallest size tried; three hold less than a frame. A
  // missing format is a parameter error, an unplayable one a format error. The primary flag is
  // refused here because that buffer has its own creation call.
  const Case cases[] = {
      {kAllCtrl, 4, &good, kDsOk},
      {kAllCtrl, 3, &good, kDsErrInvalidParam},
      {kAllCtrl, kBufferBytesMax + 1, &good, kDsErrInvalidParam},
      {kAllCtrl, 400, nullptr, kDsErrInvalidParam},
      {kAllCtrl, 400, &bad, kDsErrBadFormat},
      {kBufPrimary, 400, &good, kDsErrInvalidParam},
  };
  for (const Case& c : cases) {
    BufferDesc d;
    d.flags = c.flags;
    d.bytes = c.bytes;
    d.format = c.format;
    std::unique_ptr<SoundVoice> v;
    EXPECT_EQ(device_->CreateBuffer(d, &v), c.result) << c.bytes;
    // A refused creation must also leave the pointer empty.
    EXPECT_EQ(v != nullptr, c.result == kDsOk);
  }
}

TEST_F(MixerTest, PrimaryBufferFormatAndCooperativeLevel) {
  std::unique_ptr<SoundDevice> fresh;
  ASSERT_EQ(CreateSoundDevice(&fresh), kDsOk);
  BufferDesc d;
  d.flags = kBufPrimary;
  std::unique_ptr<PrimarySoundBuffer> primary;
  EXPECT_EQ(fresh->CreatePrimaryBuffer(d, &primary), kDsErrInvalidCall);  // no level yet
  EXPECT_EQ(fresh->SetCooperativeLevel(nullptr, 9), kDsErrInvalidParam);
  // The normal level is enough to create a primary buffer but not to change its format; the
  // fixture's device has the priority level and may do both.
  ASSERT_EQ(fresh->SetCooperativeLevel(nullptr, kCoopNormal), kDsOk);
  ASSERT_EQ(fresh->CreatePrimaryBuffer(d, &primary), kDsOk);
  EXPECT_EQ(primary->SetFormat(Pcm(2, 44100, 16)), kDsErrPrioLevelNeeded);

  ASSERT_EQ(device_->CreatePrimaryBuffer(d, &primary), kDsOk);
  EXPECT_EQ(primary->SetFormat(Pcm(2, 44100, 16)), kDsOk);
  EXPECT_EQ(primary->SetFormat(Pcm(2, 44100, 24)), kDsErrBadFormat);
  std::unique_ptr<Sound3DListener> listener;
  EXPECT_EQ(primary->GetListener(&listener), kDsErrNoInterface);
  EXPECT_EQ(listener, nullptr);

  // A primary buffer takes no size from the caller, so the same descriptor fails once bytes is
  // set.
  BufferDesc with_bytes = d;
  with_bytes.bytes = 100;
  EXPECT_EQ(device_->CreatePrimaryBuffer(with_bytes, &primary), kDsErrInvalidParam);
}

TEST_F(MixerTest, LockWrapsIntoTwoRegions) {
  auto v = MakeVoice(Pcm(2, 44100, 16), 1000);
  void* p1;
  uint32_t n1;
  void* p2;
  uint32_t n2;
  // 900 + 200 runs 100 bytes past the end of 1000, so the first region covers bytes 900 to 999 and
  // the second continues at bytes 0 to 99.
  ASSERT_EQ(v->Lock(900, 200, &p1, &n1, &p2, &n2, 0), kDsOk);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 100u);
  ASSERT_NE(p2, nullptr);
  std::memset(p1, 0x11, n1);
  std::memset(p2, 0x22, n2);
  ASSERT_EQ(v->Unlock(p1, n1, p2, n2), kDsOk);

  ASSERT_EQ(v->Lock(0, 0, &p1, &n1, &p2, &n2, kLockEntireBuffer), kDsOk);
  ASSERT_EQ(n1, 1000u);
  EXPECT_EQ(n2, 0u);
  EXPECT_EQ(p2, nullptr);
  const auto* b = static_cast<const uint8_t*>(p1);
  EXPECT_EQ(b[0], 0x22);
  EXPECT_EQ(b[99], 0x22);
  EXPECT_EQ(b[100], 0);  // a new buffer is silent
  EXPECT_EQ(b[899], 0);
  EXPECT_EQ(b[900], 0x11);
  EXPECT_EQ(b[999], 0x11);
  // Only the bytes reported as written reach the buffer.
  std::memset(p1, 0x33, n1);
  // All 1000 locked bytes were overwritten with 0x33, but only 10 are reported. Byte 9 must
  // change, while byte 10 keeps the 0x22 from the earlier wrapped write.
  ASSERT_EQ(v->Unlock(p1, 10, nullptr, 0), kDsOk);
  ASSERT_EQ(v->Lock(0, 20, &p1, &n1, &p2, &n2, 0), kDsOk);
  EXPECT_EQ(static_cast<const uint8_t*>(p1)[9], 0x33);
  EXPECT_EQ(static_cast<const uint8_t*>(p1)[10], 0x22);
  // Releases the lock with nothing reported as written.
  ASSERT_EQ(v->Unlock(p1, 0, nullptr, 0), kDsOk);
}

TEST_F(MixerTest, LockMisuseIsRefused) {
  auto v = MakeVoice(Pcm(2, 44100, 16), 1000);
  void* p1;
  uint32_t n1;
  void* p2;
  uint32_t n2;
  // An offset equal to the buffer size is already outside; the last valid one is 999.
  EXPECT_EQ(v->Lock(1000, 4, &p1, &n1, &p2, &n2, 0), kDsErrInvalidParam);
  EXPECT_EQ(v->Lock(0, 0, &p1, &n1, &p2, &n2, 0), kDsErrInvalidParam);
  EXPECT_EQ(v->Lock(0, 1001, &p1, &n1, &p2, &n2, 0), kDsErrInvalidParam);
  // This range wraps, so it needs somewhere to return the second region. The call fails as a whole
  // and does not shorten the lock, which is why the Unlock after it finds nothing locked.
  EXPECT_EQ(v->Lock(900, 200, &p1, &n1, nullptr, nullptr, 0), kDsErrInvalidParam);
  EXPECT_EQ(v->Unlock(nullptr, 0, nullptr, 0), kDsErrInvalidCall);
  ASSERT_EQ(v->Lock(0, 100, &p1, &n1, &p2, &n2, 0), kDsOk);
  void* q1;
  uint32_t m1;
  // One lock at a time: bytes 200 to 299 do not overlap the locked 0 to 99, yet the call is
  // refused.
  EXPECT_EQ(v->Lock(200, 100, &q1, &m1, &p2, &n2, 0), kDsErrInvalidCall);
  EXPECT_EQ(v->Unlock(p1, 101, nullptr, 0), kDsErrInvalidParam);  // more than was locked
  EXPECT_EQ(v->Unlock(p1, 100, nullptr, 0), kDsErrInvalidCall);   // the lock is gone
}

TEST_F(MixerTest, PlayOnceIsSampleExactThenStopsAndRewinds) {
  const uint32_t frames = 4410;  // 100 ms
  auto v = MakeVoice(Pcm(2, 44100, 16), frames * 4);
  const auto ramp = Ramp(frames);
  Fill(*v, ramp.data(), frames * 4);
  sound_.ClearCapture();
  ASSERT_EQ(v->Play(0), kDsOk);
  uint32_t status = 0;
  v->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying);
  clock_->Advance(50);
  uint32_t play = 0, write = 0;
  v->GetCurrentPosition(&play, &write);
  // 50 ms at 44100 Hz is 2205 frames of 4 bytes, so the position is 8820.
  EXPECT_EQ(play, 2205u * 4);
  clock_->Advance(150);
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 8820u * 2);
  // Full volume, centred pan and a source rate equal to the output rate leave each sample
  // untouched. The 200 ms capture holds 8820 frames: 4410 of the ramp, then 4410 of silence.
  for (uint32_t i = 0; i < frames * 2; ++i) ASSERT_EQ(out[i], ramp[i]) << i;
  for (uint32_t i = frames * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << i;
  v->GetStatus(&status);
  EXPECT_EQ(status, 0u);
  // Running off the end rewinds to 0, unlike Stop, which keeps the position.
  v->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
}

TEST_F(MixerTest, LoopingRepeatsWithoutGap) {
  const uint32_t frames = 1000;
  auto v = MakeVoice(Pcm(2, 44100, 16), frames * 4);
  const auto ramp = Ramp(frames);
  Fill(*v, ramp.data(), frames * 4);
  sound_.ClearCapture();
  ASSERT_EQ(v->Play(kPlayLooping), kDsOk);
  uint32_t status = 0;
  v->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying | kStatusLooping);
  clock_->Advance(100);  // 4410 frames: four passes and a bit
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 4410u * 2);
  // The modulus counts samples, two per frame, so sample 2000 must be ramp sample 0 again with no
  // gap at the seam.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], ramp[i % (frames * 2)]) << i;
  uint32_t play = 0;
  v->GetCurrentPosition(&play, nullptr);
  // 4410 frames into a loop of 1000 leave 410, or byte 1640.
  EXPECT_EQ(play, 410u * 4);
}

TEST_F(MixerTest, StopKeepsThePositionAndPlayResumes) {
  const uint32_t frames = 44100;
  auto v = MakeVoice(Pcm(2, 44100, 16), frames * 4);
  const auto ramp = Ramp(frames);
  Fill(*v, ramp.data(), frames * 4);
  sound_.ClearCapture();
  v->Play(0);
  clock_->Advance(10);
  v->Stop();
  clock_->Advance(10);
  uint32_t play = 0;
  v->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 441u * 4);
  v->Play(0);
  clock_->Advance(10);
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 1323u * 2);
  for (uint32_t i = 0; i < 441 * 2; ++i) ASSERT_EQ(out[i], ramp[i]);
  for (uint32_t i = 441 * 2; i < 882 * 2; ++i) ASSERT_EQ(out[i], 0);
  // The capture holds 441 frames played, 441 silent and 441 resumed. Taking off the 882 samples of
  // the pause maps output sample 1764 to ramp sample 882, the first one not yet played.
  for (uint32_t i = 882 * 2; i < 1323 * 2; ++i) ASSERT_EQ(out[i], ramp[i - 882]);
}

TEST_F(MixerTest, SetCurrentPositionIsExactToTheFrame) {
  auto v = MakeVoice(Pcm(2, 44100, 16), 4000);
  EXPECT_EQ(v->SetCurrentPosition(1003), kDsOk);
  uint32_t play = 0, write = 0;
  v->GetCurrentPosition(&play, &write);
  EXPECT_EQ(play, 1000u);  // rounded down to a frame
  EXPECT_EQ(write, 1000u);
  // The size itself is out of range; 3996 is the start of the last 4-byte frame.
  EXPECT_EQ(v->SetCurrentPosition(4000), kDsErrInvalidParam);
  EXPECT_EQ(v->SetCurrentPosition(3996), kDsOk);
}

TEST_F(MixerTest, VolumeAndPanGains) {
  struct Case {
    int32_t volume;
    int32_t pan;
    double left;
    double right;
  };
  // Both settings are attenuations in hundredths of a decibel, with a gain of 10^(x/2000): -600
  // gives 0.501187 and -2000 gives 0.1. A positive pan lowers the left side and a negative one the
  // right. They combine: volume -6000 gives 0.001 on the right, and pan 5000 takes the left down
  // to about 0.000003.
  const Case cases[] = {
      {0, 0, 1.0, 1.0},          {-600, 0, 0.501187, 0.501187}, {-2000, 0, 0.1, 0.1},
      {-10000, 0, 0.0, 0.0},     {0, 10000, 0.0, 1.0},          {0, -10000, 1.0, 0.0},
      {0, -2000, 1.0, 0.1},      {0, 4000, 0.01, 1.0},          {-6000, 5000, 0.0, 0.001},
  };
  const uint32_t frames = 441;
  // A constant level makes the first frame enough to read both gains.
  std::vector<int16_t> level(frames * 2, 20000);
  for (const Case& c : cases) {
    // The voice dies at the end of each pass, so no earlier case adds to the next one's mix.
    auto v = MakeVoice(Pcm(2, 44100, 16), frames * 4);
    Fill(*v, level.data(), frames * 4);
    ASSERT_EQ(v->SetVolume(c.volume), kDsOk);
    ASSERT_EQ(v->SetPan(c.pan), kDsOk);
    sound_.ClearCapture();
    v->Play(0);
    clock_->Advance(10);
    const auto out = sound_.Captured();
    ASSERT_EQ(out.size(), frames * 2);
    EXPECT_NEAR(out[0], 20000 * c.left, 1.0) << c.volume << " " << c.pan;
    EXPECT_NEAR(out[1], 20000 * c.right, 1.0) << c.volume << " " << c.pan;
  }
}

TEST_F(MixerTest, ControlsCheckRangesAndCapabilities) {
  auto v = MakeVoice(Pcm(2, 44100, 16), 400);
  EXPECT_EQ(v->SetVolume(1), kDsErrInvalidParam);
  EXPECT_EQ(v->SetVolume(-10001), kDsErrInvalidParam);
  EXPECT_EQ(v->SetPan(10001), kDsErrInvalidParam);
  EXPECT_EQ(v->SetPan(-10001), kDsErrInvalidParam);
  EXPECT_EQ(v->SetFrequency(99), kDsErrInvalidParam);
  EXPECT_EQ(v->SetFrequency(100001), kDsErrInvalidParam);
  EXPECT_EQ(v->SetFrequency(100), kDsOk);
  EXPECT_EQ(v->SetFrequency(100000), kDsOk);
  uint32_t hz = 0;
  v->GetFrequency(&hz);
  EXPECT_EQ(hz, 100000u);
  // The special value restores the rate of the buffer's own format, here 44100.
  EXPECT_EQ(v->SetFrequency(kFrequencyOriginal), kDsOk);
  v->GetFrequency(&hz);
  EXPECT_EQ(hz, 44100u);
  // 1 lies outside the volume range, so a GetVolume that wrote nothing would be noticed.
  int32_t level = 1;
  EXPECT_EQ(v->SetVolume(-1234), kDsOk);
  v->GetVolume(&level);
  EXPECT_EQ(level, -1234);

  // Without the control flags even values in range are refused, and so is reading the volume.
  auto bare = MakeVoice(Pcm(2, 44100, 16), 400, kBufGlobalFocus);
  EXPECT_EQ(bare->SetVolume(0), kDsErrControlUnavail);
  EXPECT_EQ(bare->SetPan(0), kDsErrControlUnavail);
  EXPECT_EQ(bare->SetFrequency(22050), kDsErrControlUnavail);
  EXPECT_EQ(bare->GetVolume(&level), kDsErrControlUnavail);
}

TEST_F(MixerTest, FrequencyResamplesByInterpolation) {
  const uint32_t frames = 441;
  auto v = MakeVoice(Pcm(2, 44100, 16), frames * 4);
  std::vector<int16_t> s(frames * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    // Steps of 40 make the midpoint between two frames a whole number, and the largest value, 440
    // * 40 = 17600, fits in 16 bits.
    s[2 * i] = static_cast<int16_t>(i * 40);
    s[2 * i + 1] = static_cast<int16_t>(-static_cast<int32_t>(i) * 40);
  }
  Fill(*v, s.data(), frames * 4);
  ASSERT_EQ(v->SetFrequency(22050), kDsOk);
  sound_.ClearCapture();
  v->Play(0);
  clock_->Advance(10);  // 441 output frames cover the first half
  uint32_t status = 0;
  v->GetStatus(&status);
  EXPECT_EQ(status, kStatusPlaying);
  clock_->Advance(10);
  v->GetStatus(&status);
  EXPECT_EQ(status, 0u);  // twice as long as at its own rate
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 882u * 2);
  // At half rate source frame k lands on output frame 2k, and the midpoint to its successor on 2k
  // + 1. For k = 3, out[12] is 120, out[14] is 140 and out[15] is -140. The last source frame is
  // left out because it has no successor to blend with.
  for (uint32_t k = 0; k + 1 < frames; ++k) {
    ASSERT_EQ(out[4 * k], static_cast<int16_t>(k * 40)) << k;
    ASSERT_EQ(out[4 * k + 2], static_cast<int16_t>(k * 40 + 20)) << k;  // halfway
    ASSERT_EQ(out[4 * k + 3], static_cast<int16_t>(-static_cast<int32_t>(k) * 40 - 20)) << k;
  }
}

TEST_F(MixerTest, MonoAndEightBitReachBothChannels) {
  auto v8 = MakeVoice(Pcm(1, 44100, 8), 441);
  std::vector<uint8_t> b(441, 0xFF);
  b[1] = 0x40;
  b[2] = 0x80;
  Fill(*v8, b.data(), 441);
  auto v16 = MakeVoice(Pcm(1, 44100, 16), 882);
  std::vector<int16_t> m(441, -1000);
  Fill(*v16, m.data(), 882);
  sound_.ClearCapture();
  v8->Play(0);
  v16->Play(0);
  clock_->Advance(10);
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 882u);
  // Eight-bit samples are unsigned with 0x80 as silence, and are scaled by 256: 0xFF gives 127 *
  // 256 = 32512, 0x40 gives -16384 and 0x80 gives 0. The 16-bit voice adds -1000 to each, so the
  // first frame is 31512 on both sides.
  EXPECT_EQ(out[0], 127 * 256 - 1000);
  EXPECT_EQ(out[1], 127 * 256 - 1000);
  EXPECT_EQ(out[2], -64 * 256 - 1000);
  EXPECT_EQ(out[4], -1000);
  EXPECT_EQ(out[5], -1000);
}

TEST_F(MixerTest, VoicesSumAndClip) {
  std::vector<int16_t> loud(441 * 2, 30000);
  std::vector<int16_t> quiet(441 * 2, -30000);
  auto a = MakeVoice(Pcm(2, 44100, 16), 441 * 4);
  auto b = MakeVoice(Pcm(2, 44100, 16), 441 * 4);
  Fill(*a, loud.data(), 441 * 4);
  Fill(*b, loud.data(), 441 * 4);
  auto c = MakeVoice(Pcm(2, 44100, 16), 441 * 4);
  auto d = MakeVoice(Pcm(2, 44100, 16), 441 * 4);
  Fill(*c, quiet.data(), 441 * 4);
  Fill(*d, quiet.data(), 441 * 4);
  sound_.ClearCapture();
  a->Play(0);
  b->Play(0);
  clock_->Advance(10);
  c->Play(0);
  d->Play(0);
  clock_->Advance(10);
  // Each buffer lasts exactly 10 ms, so a and c have stopped and rewound by now and can be started
  // again.
  a->Play(0);
  c->Play(0);
  clock_->Advance(10);
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 1323u * 2);
  // 60000 is held at 32767 and -60000 at -32768 rather than wrapping round. In the third block
  // 30000 and -30000 cancel to 0.
  EXPECT_EQ(out[0], 32767);
  EXPECT_EQ(out[882], -32768);
  EXPECT_EQ(out[1764], 0);
}

TEST_F(MixerTest, EffectsAnd3DFailPolitely) {
  auto plain = MakeVoice(Pcm(2, 44100, 16), 400);
  const SoundEffectKind echo = SoundEffectKind::kEcho;
  uint32_t result = 99;
  EXPECT_EQ(plain->SetFX(1, &echo, &result), kDsErrControlUnavail);
  EXPECT_EQ(plain->SetFX(0, nullptr, nullptr), kDsErrControlUnavail);
  auto fx = MakeVoice(Pcm(2, 44100, 16), 400, kAllCtrl | kBufCtrlFx);
  // Zero effects is a valid request on a buffer with the effects flag, while asking for the echo
  // is reported as unsupported.
  EXPECT_EQ(fx->SetFX(0, nullptr, nullptr), kDsOk);
  EXPECT_EQ(fx->SetFX(1, &echo, &result), kDsErrUnsupported);
  std::unique_ptr<SoundEffect> effect;
  EXPECT_EQ(fx->GetEffect(0, &effect), kDsErrObjectNotFound);
  EXPECT_EQ(effect, nullptr);
  std::unique_ptr<Sound3DVoice> v3d;
  EXPECT_EQ(fx->Get3D(&v3d), kDsErrNoInterface);
  EXPECT_EQ(v3d, nullptr);
  fx->Play(0);
  EXPECT_EQ(fx->SetFX(0, nullptr, nullptr), kDsErrInvalidCall);  // only while stopped
}

TEST_F(MixerTest, BuffersOutliveTheirDevice) {
  auto v = MakeVoice(Pcm(2, 44100, 16), 400);
  EXPECT_EQ(sound_.LiveDevices(), 1);
  // The voice must stay usable after its device is gone: it can still be started, the clock can
  // still advance, and it is released last.
  device_.reset();
  EXPECT_EQ(sound_.LiveDevices(), 0);
  EXPECT_EQ(v->Play(kPlayLooping), kDsOk);
  clock_->Advance(10);
  uint32_t status = 0;
  EXPECT_EQ(v->GetStatus(&status), kDsOk);
  v.reset();
}

TEST_F(MixerTest, ClockSetBackMixesNothing) {
  auto v = MakeVoice(Pcm(2, 44100, 16), 44100 * 4);
  v->Play(0);
  clock_->Advance(100);
  EXPECT_EQ(sound_.FramesMixed(), 4410u);
  // The clock goes from 100 ms back to 50, then on to 110. Only the 10 ms beyond the furthest
  // point already mixed is new, which gives 441 frames and not the 2646 of the whole 60 ms.
  clock_->Set(clock_->Now() - 50);
  EXPECT_EQ(sound_.FramesMixed(), 4410u);
  clock_->Advance(60);
  EXPECT_EQ(sound_.FramesMixed(), 4410u + 441u);
}

TEST_F(MixerTest, FakeShowsLiveVoices) {
  auto v = MakeVoice(Pcm(1, 22050, 16), 2000);
  v->SetVolume(-300);
  v->SetPan(200);
  v->SetFrequency(11025);
  auto list = sound_.Voices();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].bytes, 2000u);
  // SetFrequency changes the playing rate only; the format keeps the rate the buffer was created
  // with.
  EXPECT_EQ(list[0].format.samples_per_sec, 22050u);
  EXPECT_EQ(list[0].volume, -300);
  EXPECT_EQ(list[0].pan, 200);
  EXPECT_EQ(list[0].frequency, 11025u);
  v.reset();
  EXPECT_TRUE(sound_.Voices().empty());
}

TEST_F(MixerTest, BackendFailureIsPassedOn) {
  // The fixture's own device already exists, so the forced failure meets only the creation below.
  // Its code must come back unchanged, with no device.
  sound_.create_result = kDsErrNoDriver;
  std::unique_ptr<SoundDevice> d;
  EXPECT_EQ(CreateSoundDevice(&d), kDsErrNoDriver);
  EXPECT_EQ(d, nullptr);
}

}  // namespace
