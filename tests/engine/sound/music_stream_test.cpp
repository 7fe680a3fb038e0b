// Music streams on the fake device: the ring is refilled a segment at a time
// as the window would on every timer message, and the mixed output is
// compared with the file's samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/music_stream.h"
#include "engine/sound/sound_manager.h"
#include "fixtures.h"

namespace {

using namespace sound_fixtures;

class MusicStreamTest : public SoundTest {
 protected:
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(manager_.Init(&window_, pack_path_.c_str(), 0, 100, plat::kCoopPriority, 2, 44100,
                            16),
              plat::kDsOk);
  }

  SoundHandle Open(const std::string& name) {
    // The sound gets a free index first and the file is opened when the voice is created. A file
    // that cannot be opened therefore shows up in the handle's low half, not in the index.
    const int32_t index = manager_.NewStream(name.c_str());
    EXPECT_GE(index, SoundManagerBase::kFirstFreeIndex);
    return manager_.CreateVoice(index);
  }

  MusicStream* Stream(SoundHandle handle) {
    // The high 16 bits of a handle are the sound's index and the low 16 its voice. The result is
    // null if the object there is not a music stream.
    return dynamic_cast<MusicStream*>(manager_.Object(static_cast<int32_t>(handle >> 16)));
  }

  // What the window does: an Update for every timer message, 60 ms apart.
  void Run(SoundHandle handle, uint32_t ms) {
    while (ms > 0) {
      // The last step is whatever remains: 500 ms is eight steps of 60 and one of 20. The clock
      // moves before Update, so each refill sees the new play position.
      const uint32_t step = std::min<uint32_t>(ms, 60);
      clock_->Advance(step);
      manager_.Update(handle);
      ms -= step;
    }
  }

  // Runs until the stream stops; the virtual milliseconds that took.
  uint32_t RunUntilStopped(SoundHandle handle, uint32_t limit_ms) {
    uint32_t t = 0;
    while (t < limit_ms && manager_.IsPlaying(handle)) {
      // Each 10 ms step brings its own Update, so the stop is found to within 10 ms. A stream that
      // never stops returns the limit, which is why callers check for less than it.
      Run(handle, 10);
      t += 10;
    }
    return t;
  }

  // Its address is passed as the window and later compared with the one in the posted messages;
  // the value is not used.
  int window_ = 0;
  std::string pack_path_;
  // A member of the derived class, so it is destroyed before the fake device and timers in the
  // base, which it still needs while shutting down.
  SoundManager manager_;
};

// Every sample of out equals the expected sequence, repeated from loop_at
// once it runs out.
::testing::AssertionResult MatchesLooped(const std::vector<int16_t>& out,
                                         const std::vector<int16_t>& data, size_t loop_at = 0) {
  // Positions count samples, not frames, so a stereo loop start is given as frames * 2. The data
  // must not be empty, and an empty output counts as a match.
  size_t j = 0;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] != data[j]) {
      return ::testing::AssertionFailure()
             << "sample " << i << " (frame " << i / 2 << ") is " << out[i] << ", expected "
             << data[j] << " (data sample " << j << ")";
    }
    if (++j == data.size()) j = loop_at;
  }
  return ::testing::AssertionSuccess();
}

TEST_F(MusicStreamTest, RingOfFourSecondsInSixteenSegments) {
  const std::string path = Write("m.wav", Wav16(Ramp(44100 * 5)));
  const SoundHandle h = Open(path);
  EXPECT_EQ(h & 0xFFFF, 0u);
  MusicStream* s = Stream(h);
  ASSERT_NE(s, nullptr);
  // Four seconds of 16-bit stereo at 44100 Hz: 44100 * 4 * 4 = 705600 bytes. A sixteenth of that
  // is 44100 bytes, a quarter of a second.
  EXPECT_EQ(s->RingSize(), 705600u);
  EXPECT_EQ(s->SegmentSize(), 44100u);
  EXPECT_EQ(manager_.GetLengthMs(h), 5000);
  const auto voices = sound_.Voices();
  ASSERT_EQ(voices.size(), 1u);
  EXPECT_EQ(voices[0].bytes, 705600u);
  EXPECT_TRUE(voices[0].flags & plat::kBufGetCurrentPosition2);
  EXPECT_TRUE(voices[0].flags & plat::kBufCtrlVolume);
}

TEST_F(MusicStreamTest, LoopingWavIsSampleExactAcrossTheLoopPoint) {
  // 57330 frames are 5.2 segments, so the loop point falls inside a segment and one refill has to
  // join the end of the data to its start.
  const std::vector<int16_t> data = Ramp(57330);  // 1.3 s
  const SoundHandle h = Open(Write("loop.wav", Wav16(data)));
  sound_.ClearCapture();
  manager_.PlayLoop(h, 0);
  // Five seconds is longer than the ring, so segments already played are overwritten and heard
  // again with new data.
  Run(h, 5000);
  const auto out = sound_.Captured();
  ASSERT_EQ(out.size(), 220500u * 2);
  EXPECT_TRUE(MatchesLooped(out, data));
  EXPECT_EQ(manager_.IsPlaying(h), 1);
}

TEST_F(MusicStreamTest, LoopingWavResumesAtItsLoopStart) {
  const std::vector<int16_t> data = Ramp(88200);  // 2 s
  const SoundHandle h = Open(Write("ls.wav", Wav16(data)));
  sound_.ClearCapture();
  manager_.PlayLoopAt(h, 500);
  // 500 ms is 22050 frames of 4 bytes, or 88200 bytes.
  EXPECT_EQ(Stream(h)->LoopStart(), 88200u);
  Run(h, 6000);
  // The first pass still plays from the very beginning. The loop start applies after the end is
  // reached, here at sample 44100.
  EXPECT_TRUE(MatchesLooped(sound_.Captured(), data, 22050 * 2));
}

TEST_F(MusicStreamTest, LoopShorterThanASegmentRepeatsWithinIt) {
  // 3000 frames are 12000 bytes, so one segment of 44100 bytes holds more than three rounds. A
  // refill that wraps at most once would leave a gap.
  const std::vector<int16_t> data = Ramp(3000);  // 68 ms, a fraction of a segment
  const SoundHandle h = Open(Write("short.wav", Wav16(data)));
  sound_.ClearCapture();
  manager_.PlayLoop(h, 0);
  Run(h, 5000);
  EXPECT_TRUE(MatchesLooped(sound_.Captured(), data));
}

TEST_F(MusicStreamTest, OncePlayedWavStopsByItself) {
  const std::vector<int16_t> data = Ramp(44100);
  const SoundHandle h = Open(Write("once.wav", Wav16(data)));
  sound_.ClearCapture();
  manager_.Play(h);
  EXPECT_EQ(timers_.Running(), 1);
  // The prefill and seventeen refills find the data ended; the eighteenth
  // refill (4.25 s in) stops the stream.
  Run(h, 4200);
  // The sound itself ended after one second. What plays since then is silence, and the stream
  // still counts as playing until a refill ends it.
  EXPECT_EQ(manager_.IsPlaying(h), 1);
  const uint32_t more = RunUntilStopped(h, 3000);
  EXPECT_LE(more, 100u);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
  EXPECT_EQ(timers_.Running(), 0);
  // Each raised timer resolution has been given back.
  EXPECT_EQ(timers_.period_balance, 0);
  const auto out = sound_.Captured();
  ASSERT_GT(out.size(), data.size());
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + data.size(), out.end(), [](int16_t v) { return v == 0; }));
  // The position is held at the length of the data and does not include the silence played after
  // it.
  EXPECT_EQ(manager_.GetLastPositionMs(h), 1000);
}

TEST_F(MusicStreamTest, TruncatedWavEnds) {
  const std::vector<int16_t> data = Ramp(22050);
  const std::string file =
      Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + Chunk("data", Bytes(data), 1764000));
  const SoundHandle h = Open(Write("cut.wav", file));
  // The header promises 1764000 bytes, which would be ten seconds. The length follows the 88200
  // bytes that are there: half a second.
  EXPECT_EQ(manager_.GetLengthMs(h), 500);
  sound_.ClearCapture();
  manager_.Play(h);
  EXPECT_LT(RunUntilStopped(h, 10000), 10000u);
  const auto out = sound_.Captured();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + data.size(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(MusicStreamTest, PackEntryPlaysOnlyItsDataChunk) {
  const std::vector<int16_t> data = Ramp(22050);
  // 30000 is about twice the ramp's peak, so any sample taken from beyond the data chunk stands
  // out.
  const std::vector<int16_t> loud(44100 * 2, 30000);
  // A chunk after the data, then the next entry: neither may be heard.
  const std::string wav = Riff(Chunk("fmt ", FmtBody(2, 44100, 16)) + Chunk("data", Bytes(data)) +
                               Chunk("LIST", Bytes(loud)));
  const std::string pack = Write("music.pck", Pack({{"m.wav", wav}, {"n.wav", Wav16(loud)}}));
  SoundManager manager;
  ASSERT_EQ(manager.Init(&window_, pack.c_str(), 0, 100, plat::kCoopPriority, 2, 44100, 16), 0);
  const int32_t index = manager.NewStream("m.wav");
  const SoundHandle h = manager.CreateVoice(index);
  ASSERT_EQ(h & 0xFFFF, 0u);
  sound_.ClearCapture();
  manager.Play(h);
  // At most 100 updates, or six seconds, so a stream that never stops fails the check below and
  // does not hang.
  for (int i = 0; i < 100 && manager.IsPlaying(h); ++i) {
    clock_->Advance(60);
    manager.Update(h);
  }
  EXPECT_EQ(manager.IsPlaying(h), 0);
  auto out = sound_.Captured();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
  EXPECT_TRUE(std::all_of(out.begin() + data.size(), out.end(), [](int16_t v) { return v == 0; }));

  // Looping, the data chunk follows itself.
  sound_.ClearCapture();
  manager.PlayLoop(h, 0);
  // 80 updates of 60 ms are 4.8 seconds, enough to go once round the ring.
  for (int i = 0; i < 80; ++i) {
    clock_->Advance(60);
    manager.Update(h);
  }
  EXPECT_TRUE(MatchesLooped(sound_.Captured(), data));
}

// Adds nothing to the fixture; it gives the Ogg tests a suite name of their own.
class OggStreamTest : public MusicStreamTest {};

TEST_F(OggStreamTest, LoopingOggRestartsFromTheBeginning) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 44100));
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  // Vorbis works in blocks, but the stream records its exact length, so 44100 frames in give 44100
  // frames out. The loop comparison relies on that.
  ASSERT_EQ(reference.size(), 88200u);
  // The same stream is played bare and in its wrapper, and both must sound alike. The declared
  // 176400 is the decoded size in bytes.
  for (const std::string& file : {ogg, Zwq(ogg, 176400)}) {
    const SoundHandle h = Open(Write("loop.eog", file));
    ASSERT_EQ(h & 0xFFFF, 0u);
    sound_.ClearCapture();
    manager_.PlayLoop(h, 0);
    Run(h, 3500);
    const auto out = sound_.Captured();
    ASSERT_EQ(out.size(), 154350u * 2);
    EXPECT_TRUE(MatchesLooped(out, reference)) << (file == ogg ? "bare" : "wrapped");
    // A stream left looping would be mixed into the next round's capture.
    manager_.Free(h);
  }
}

TEST_F(OggStreamTest, LongOncePlayedOggPlaysWholeThenStops) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 6 * 44100 + 123));
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  const SoundHandle h = Open(Write("long.eog", Zwq(ogg, static_cast<uint32_t>(reference.size() * 2))));
  // 264723 frames are 6002.8 ms, rounded down. The stream is longer than the four-second ring, so
  // later parts are decoded while it plays.
  EXPECT_EQ(manager_.GetLengthMs(h), 6002);
  sound_.ClearCapture();
  manager_.Play(h);
  EXPECT_LT(RunUntilStopped(h, 20000), 20000u);
  const auto out = sound_.Captured();
  // Must hold before the lines below step reference.size() samples into the output.
  ASSERT_GT(out.size(), reference.size());
  EXPECT_TRUE(MatchesLooped(std::vector<int16_t>(out.begin(), out.begin() + reference.size()),
                            reference));
  EXPECT_TRUE(
      std::all_of(out.begin() + reference.size(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(OggStreamTest, ShortOncePlayedOggKeepsWhatWasDecoded) {
  // Half a second is two segments, so decoding meets the end of the stream long before the ring
  // has been filled once. Reaching the end must not throw away the samples already decoded.
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 22050));
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  const SoundHandle h = Open(Write("short.eog", ogg));
  sound_.ClearCapture();
  manager_.Play(h);
  EXPECT_LT(RunUntilStopped(h, 10000), 10000u);
  const auto out = sound_.Captured();
  ASSERT_GT(out.size(), reference.size());
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), out.begin()));
  EXPECT_TRUE(
      std::all_of(out.begin() + reference.size(), out.end(), [](int16_t v) { return v == 0; }));
}

TEST_F(OggStreamTest, MonoHalfRateStreamCarriesAcrossOddSegments) {
  // 22,050 Hz mono: segments of 11,025 bytes split samples between refills.
  const std::string ogg = EncodeOgg(1, 22050, Tones(1, 22050, 30000));
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  const SoundHandle h = Open(Write("mono.eog", ogg));
  // 22050 * 2 bytes * 4 seconds / 16 = 11025. The number is odd, so every other boundary cuts a
  // 16-bit sample in two and the second byte must be carried into the next refill.
  EXPECT_EQ(Stream(h)->SegmentSize(), 11025u);
  sound_.ClearCapture();
  manager_.PlayLoop(h, 0);
  Run(h, 4000);
  const auto out = sound_.Captured();
  // The mixer doubles the rate: even frames are the samples themselves,
  // odd frames halfway to the next one.
  const size_t n = reference.size();
  // Each source sample becomes two stereo output frames, hence four values per step.
  for (size_t k = 0; k + 1 < out.size() / 4; ++k) {
    const int32_t s0 = reference[k % n];
    // The modulo also checks the loop point: the last sample is blended towards the first one, as
    // if the data simply went on.
    const int32_t s1 = reference[(k + 1) % n];
    ASSERT_EQ(out[4 * k], s0) << k;
    ASSERT_EQ(out[4 * k + 1], s0) << k;
    // The shift rounds down: from 1 to 4 the middle is 1 + (3 >> 1) = 2.
    ASSERT_EQ(out[4 * k + 2], s0 + ((s1 - s0) >> 1)) << k;
  }
}

TEST_F(OggStreamTest, BrokenStreamsNeitherHangNorCrash) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 3 * 44100));
  // No samples go in, so the stream opens like any other but never yields audio. A loop over it
  // must not keep rewinding in search of some.
  const std::string headers_only = EncodeOgg(2, 44100, {});
  std::string damaged_audio = ogg;
  // Damage starts a third of the way in, which leaves the headers intact so that the stream still
  // opens.
  for (size_t i = damaged_audio.size() / 3; i < damaged_audio.size(); i += 7) {
    damaged_audio[i] ^= 0x41;
  }
  struct Case {
    const char* what;
    std::string bytes;
    bool opens;
  };
  const Case cases[] = {
      {"garbage", std::string(10000, '\x5A'), false},
      {"ZWQ and garbage", Zwq(std::string(10000, '\x21'), 5000), false},
      {"OggS and garbage", "OggS" + std::string(10000, '\x10'), false},
      {"first page only", ogg.substr(0, 58), false},
      {"cut in the headers", ogg.substr(0, 100), false},
      {"headers only", headers_only, true},
      {"damaged audio", damaged_audio, true},
      {"audio cut short", Zwq(ogg.substr(0, ogg.size() / 2), 529200), true},
      {"empty file", "", false},
  };
  for (const Case& c : cases) {
    for (int loop = 0; loop < 2; ++loop) {
      const SoundHandle h = Open(Write("broken.eog", c.bytes));
      // A low half of zero is the first voice, which means the stream opened.
      EXPECT_EQ((h & 0xFFFF) == 0, c.opens) << c.what;
      if (loop) {
        manager_.PlayLoop(h, 0);
      } else {
        manager_.Play(h);
      }
      // Eight seconds cover the longest case: three seconds of audio and the time the ring needs
      // to run out.
      Run(h, 8000);
      // Loops over damaged or shortened audio are left out because they still have something to
      // repeat and may go on playing.
      if (c.opens && (!loop || c.bytes == headers_only)) {
        // Played once, or a loop that yields nothing: it ends by itself.
        EXPECT_EQ(manager_.IsPlaying(h), 0) << c.what << " loop " << loop;
      }
      if (!c.opens) {
        EXPECT_EQ(manager_.IsPlaying(h), 0) << c.what;
        EXPECT_EQ(timers_.Running(), 0) << c.what;
      }
      manager_.Free(h);
    }
  }
}

TEST_F(MusicStreamTest, AfterAFailedOpenNothingPlaysAndNoTimerStarts) {
  const std::string text = Write("notes.txt", "just some text, not a sound at all");
  for (const std::string& name : {text, dir_.File("missing.eog")}) {
    const int32_t index = manager_.NewStream(name.c_str());
    ASSERT_GE(index, 27);
    const SoundHandle h = manager_.CreateVoice(index);
    // The index is valid but the voice part is 0xFFFF. The calls that follow pass this handle on
    // unchecked, and they must all do nothing.
    EXPECT_EQ(h, MakeSoundHandle(index, 0xFFFF));
    manager_.Play(h);
    manager_.PlayLoop(h, 0);
    manager_.FadeOut(h, 3);
    Run(h, 500);
    EXPECT_EQ(manager_.IsPlaying(h), 0);
    EXPECT_EQ(manager_.GetLengthMs(h), 0);
    // Counts timers ever started, so one that was started and stopped again would show too.
    EXPECT_EQ(timers_.started, 0u);
    EXPECT_TRUE(sound_.Voices().empty());
    manager_.Free(h);
  }
}

TEST_F(MusicStreamTest, FadeOutTimingAndEnd) {
  const SoundHandle h = Open(Write("fade.wav", Wav16(Ramp(44100 * 8))));
  manager_.PlayLoop(h, 0);
  const uint32_t start = clock_->Now();
  manager_.FadeOut(h, 3);
  // Fade states: 0 is none, 1 is fading in and 2 is fading out.
  EXPECT_EQ(manager_.GetFadeState(h), 2);
  Run(h, 1500);
  const int32_t halfway = manager_.GetVolume(h);
  EXPECT_LT(halfway, -2000);
  EXPECT_GT(halfway, -4000);
  // If this call restarted the fade or shortened it, the end would no longer fall at the times
  // checked below.
  manager_.FadeOut(h, 1);  // a second fade-out changes nothing
  // Up to 90 degrees (2,970 ms) and just before 91 (3,003 ms) it still plays.
  clock_->Set(start + 2970);
  manager_.Update(h);
  EXPECT_EQ(manager_.GetVolume(h), -9997);
  clock_->Set(start + 3002);
  manager_.Update(h);
  EXPECT_EQ(manager_.IsPlaying(h), 1);
  EXPECT_EQ(manager_.GetFadeState(h), 2);
  clock_->Set(start + 3003);
  manager_.Update(h);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
  EXPECT_EQ(manager_.GetFadeState(h), 0);
  EXPECT_EQ(timers_.Running(), 0);
}

TEST_F(MusicStreamTest, FadeEndsEvenAfterALongGap) {
  const SoundHandle h = Open(Write("gap.wav", Wav16(Ramp(44100 * 8))));
  manager_.PlayLoop(h, 0);
  manager_.FadeOut(h, 3);
  clock_->Advance(10000);  // no update for ten seconds
  // A single update finds the fade long past its last degree, so the end has to be tested as
  // reached or passed. A check for one exact degree would miss it.
  manager_.Update(h);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
}

TEST_F(MusicStreamTest, FadeShorterThanASecondIsImmediate) {
  const SoundHandle h = Open(Write("quick.wav", Wav16(Ramp(44100 * 8))));
  manager_.PlayLoop(h, 0);
  manager_.FadeOut(h, 0);
  // The level drops at once, but the stream is stopped by the next Update and not by FadeOut
  // itself.
  EXPECT_EQ(manager_.GetVolume(h), -10000);
  clock_->Advance(1);
  manager_.Update(h);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
}

TEST_F(MusicStreamTest, LevelOfMinusTenThousandEndsTheStream) {
  const SoundHandle h = Open(Write("quiet.wav", Wav16(Ramp(44100 * 8))));
  manager_.PlayLoop(h, 0);
  // Below the lowest level. The stream is ended by the following update, just as when a fade-out
  // arrives at the bottom.
  manager_.SetVolume(h, -20000);
  Run(h, 60);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
  // A looping stream is rewound for the next start.
  uint32_t play = 1;
  Stream(h)->Voice(0)->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 0u);
}

TEST_F(MusicStreamTest, FadeOutIgnoredWhenNotPlaying) {
  const SoundHandle h = Open(Write("idle.wav", Wav16(Ramp(44100))));
  manager_.FadeOut(h, 3);
  EXPECT_EQ(manager_.GetFadeState(h), 0);
}

TEST_F(MusicStreamTest, FadeInRisesToFullLevel) {
  const SoundHandle h = Open(Write("in.wav", Wav16(Ramp(44100 * 8))));
  manager_.PlayLoop(h, 0);
  manager_.FadeIn(h, 2);
  EXPECT_EQ(manager_.GetFadeState(h), 1);
  // One step above -10000, the level at which an update ends the stream. Starting at the bottom
  // would stop it before the fade could rise.
  EXPECT_EQ(manager_.GetVolume(h), -9999);
  Run(h, 1000);
  EXPECT_GT(manager_.GetVolume(h), -9999);
  EXPECT_LT(manager_.GetVolume(h), 0);
  Run(h, 1100);
  EXPECT_EQ(manager_.GetVolume(h), 0);
  EXPECT_EQ(manager_.GetFadeState(h), 0);
  EXPECT_EQ(manager_.IsPlaying(h), 1);
}

TEST_F(MusicStreamTest, LoopStartFromMilliseconds) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
    int32_t ms;
    uint32_t expected;
  };
  // Milliseconds become whole frames first and bytes after that: 5 ms at 22050 Hz is 110.25
  // frames, so 110 * 4 = 440, where a direct byte count would give 441 and split a frame. A
  // negative time, one past the five seconds of data, and the 32000 Hz rate all give 0, the start
  // of the data.
  const Case cases[] = {
      {2, 44100, 16, 1000, 176400}, {2, 32000, 16, 1000, 0}, {2, 44100, 16, -5, 0},
      {2, 44100, 16, 9000, 0},      {2, 22050, 16, 5, 440},  {1, 11025, 8, 1000, 11025},
      {2, 22050, 16, 1000, 88200},
  };
  for (const Case& c : cases) {
    const uint32_t frames = c.rate * 5;
    const std::string file = Riff(Chunk("fmt ", FmtBody(c.channels, c.rate, c.bits)) +
                                  Chunk("data", std::string(frames * c.channels * c.bits / 8, '\x80')));
    // Used without a manager or a voice: the loop start is worked out from the opened file alone.
    MusicStream s;
    ASSERT_EQ(s.OpenStream(Write("ls.wav", file).c_str()), 1);
    s.SetLoopStartMs(c.ms);
    EXPECT_EQ(s.LoopStart(), c.expected) << c.rate << " Hz " << c.ms << " ms";
  }
}

TEST_F(MusicStreamTest, StopStartsTheResumeRequest) {
  const std::vector<int16_t> a = Ramp(44100 * 3, 1);
  const std::vector<int16_t> b = Ramp(44100, 2);
  const SoundHandle h = Open(Write("a.wav", Wav16(a)));
  const std::string b_path = Write("b.wav", Wav16(b));
  manager_.PlayLoop(h, 0);
  Run(h, 500);
  manager_.SetResume(h, b_path.c_str(), -500, 1);
  // Stop carries out the stored request: the same handle now plays the second file at the
  // requested level, and its timer is running again.
  manager_.Stop(h);
  MusicStream* s = Stream(h);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(manager_.IsPlaying(h), 1);
  EXPECT_EQ(manager_.GetVolume(h), -500);
  EXPECT_EQ(manager_.GetLengthMs(h), 1000);
  EXPECT_EQ(s->PlayMode(), 2);
  EXPECT_EQ(timers_.Running(), 1);
  // Back to full level, so the captured samples can be compared exactly with the file.
  manager_.SetVolume(h, 0);
  sound_.ClearCapture();
  Run(h, 2500);
  EXPECT_TRUE(MatchesLooped(sound_.Captured(), b));
  // Without a request the stream just stops where it is.
  manager_.SetResume(h, "", -9999, 1);
  manager_.Stop(h);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
  // The second file stays the handle's sound after the plain stop.
  EXPECT_EQ(manager_.GetLengthMs(h), 1000);
  EXPECT_EQ(timers_.Running(), 0);
}

TEST_F(MusicStreamTest, ResumeRequestOfAMissingFilePlaysNothing) {
  const SoundHandle h = Open(Write("a.wav", Wav16(Ramp(44100))));
  manager_.PlayLoop(h, 0);
  manager_.SetResume(h, dir_.File("gone.wav").c_str(), 0, 1);
  // The old music is stopped even though its successor cannot be opened, and no timer is left
  // running for it.
  manager_.Stop(h);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
  EXPECT_EQ(timers_.Running(), 0);
  Run(h, 500);
  EXPECT_EQ(manager_.IsPlaying(h), 0);
}

TEST_F(MusicStreamTest, PositionFollowsThePlayback) {
  const SoundHandle h = Open(Write("pos.wav", Wav16(Ramp(44100 * 10))));
  MusicStream* s = Stream(h);
  manager_.PlayLoop(h, 0);
  Run(h, 1500);
  EXPECT_EQ(s->GetPositionMs(0), 1500u);
  Run(h, 3500);
  // Five seconds is one full ring and one second more, so the position must count completed rounds
  // and not just the place in the ring.
  EXPECT_EQ(s->GetPositionMs(0), 5000u);
}

TEST_F(MusicStreamTest, TimerPostsToTheWindow) {
  plat::fake::PostRecorder posts;
  const SoundHandle h = Open(Write("t.wav", Wav16(Ramp(44100 * 2))));
  manager_.PlayLoop(h, 0);
  ASSERT_EQ(timers_.Running(), 1);
  // The period matches the 60 ms steps in which Run calls Update.
  EXPECT_EQ(timers_.events.begin()->second.period_ms, 60u);
  EXPECT_EQ(timers_.events.begin()->second.resolution_ms, 1u);
  EXPECT_EQ(timers_.period_balance, 1);
  // Firing the timer posts a message and refills nothing itself. The refill comes when the window
  // answers with Update.
  timers_.FireAll();
  const auto messages = posts.Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].window, &window_);
  EXPECT_EQ(messages[0].message, 0x8001u);
  EXPECT_EQ(messages[0].wparam, 0u);
  EXPECT_EQ(messages[0].lparam, 0);
  manager_.Stop(h);
  EXPECT_EQ(timers_.Running(), 0);
  // The raised timer resolution is given back together with the timer, so starts and stops must
  // come in pairs.
  EXPECT_EQ(timers_.period_balance, 0);
}

TEST_F(MusicStreamTest, FreeingAPlayingStreamStopsItsTimer) {
  const SoundHandle h = Open(Write("f.wav", Wav16(Ramp(44100 * 2))));
  manager_.Play(h);
  EXPECT_EQ(timers_.Running(), 1);
  // Freed without a Stop first. A timer that outlived its stream would go on posting for a sound
  // that no longer exists.
  manager_.Free(h);
  EXPECT_EQ(timers_.Running(), 0);
  EXPECT_TRUE(sound_.Voices().empty());
}

}  // namespace
