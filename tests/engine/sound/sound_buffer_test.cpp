// In-memory sounds: WAVE and Ogg Vorbis loading, the ".eog" wrapper, voices
// in rotation and the level, pan and frequency clamps.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/string.h"
#include "engine/sound/sound_source.h"
#include "engine/sound/vorbis_state.h"
#include "fixtures.h"

namespace {

using namespace sound_fixtures;

// Checks in-memory sounds end to end: test bytes are written to a temporary file or packed into an
// archive, loaded into a SoundBuffer, turned into voices on a device, and then observed through
// buffer getters, the fake sound system's voice list and its captured output. The order is Attach,
// Load, CreateVoice, Play; Attach happens in SetUp for the shared buffer, while tests that build
// their own buffer call it themselves. Playback moves on when a test advances the clock, so
// positions and lengths can be compared as exact numbers.
class SoundBufferTest : public SoundTest {
 protected:
  // The base set-up runs first because the device, clock and message boxes used below belong to
  // the base fixture. Both device calls are fatal assertions, so a test body does not start with a
  // null or unconfigured device.
  void SetUp() override {
    SoundTest::SetUp();
    ASSERT_EQ(plat::CreateSoundDevice(&device_), plat::kDsOk);
    ASSERT_EQ(device_->SetCooperativeLevel(nullptr, plat::kCoopPriority), plat::kDsOk);
    // The buffer receives pointers to the archive and its path while both are still empty. Tests
    // that need a pack open it and assign the path later, and this buffer sees the change without
    // a second Attach.
    buffer_.Attach(&pack_, &pack_path_, 0, nullptr);
  }

  // Declaration order matters: members are destroyed in reverse, so the buffer goes first, while
  // the archive, the path and the device its voices were created on still exist.
  std::unique_ptr<plat::SoundDevice> device_;
  PackArchive pack_;
  String pack_path_;
  SoundBuffer buffer_;
};

// The scale is 32767 on both sides with the fraction cut toward zero: 0.5 gives 16383.5 and so
// 16383, and -1.0 gives -32767. The value -32768 is reached by clamping, as for -2.0. NaN has a
// fixed result too, the lower limit, since converting it straight to an integer would be
// undefined.
TEST(FloatToPcm16, TruncatesAndClamps) {
  struct Case {
    float in;
    int16_t out;
  };
  const Case cases[] = {
      {1.5f, 32767},   {1.0f, 32767},    {-1.0f, -32767}, {-2.0f, -32768}, {0.0f, 0},
      {0.5f, 16383},   {-0.5f, -16383},  {0.99999f, 32766}, {1e30f, 32767}, {-1e30f, -32768},
      {std::numeric_limits<float>::quiet_NaN(), -32768},
  };
  for (const Case& c : cases) EXPECT_EQ(FloatToPcm16(c.in), c.out) << c.in;
}

// Each row is a complete file image built from chunks, so accepted and refused layouts differ by
// one detail. Accepted files share one format and, where they have data, the same samples, which
// lets the loop use one set of expectations.
TEST_F(SoundBufferTest, WavLoaderTable) {
  const std::vector<int16_t> samples = Ramp(100);
  const std::string data = Bytes(samples);
  const std::string fmt = Chunk("fmt ", FmtBody(2, 44100, 16));
  struct Case {
    const char* what;
    std::string file;
    bool loads;
    uint32_t data_size;
  };
  // Ramp(100) gives 100 stereo frames of 16 bits, hence 400 bytes. Unknown chunks are skipped,
  // including the pad byte after an odd length, and a data chunk claiming 100000 bytes is cut to
  // the 400 present. The format must come before the data and be at least 16 bytes long. A file
  // with a format but no data chunk still counts as loaded, with size 0.
  const Case cases[] = {
      {"plain", Riff(fmt + Chunk("data", data)), true, 400},
      {"LIST of 4 before fmt", Riff(Chunk("LIST", "INFO") + fmt + Chunk("data", data)), true, 400},
      {"fmt of 18 bytes", Riff(Chunk("fmt ", FmtBody(2, 44100, 16, 1, 2)) + Chunk("data", data)),
       true, 400},
      {"LIST of 26 before fmt",
       Riff(Chunk("LIST", "INFOISFT" + Le32(14) + "abcdefghijklmn") + fmt + Chunk("data", data)),
       true, 400},
      {"odd chunk padded", Riff(Chunk("junk", "abc") + fmt + Chunk("data", data)), true, 400},
      {"data larger than the file", Riff(fmt + Chunk("data", data, 100000)), true, 400},
      {"no fmt", Riff(Chunk("data", data)), false, 0},
      {"data before fmt", Riff(Chunk("data", data) + fmt), false, 0},
      {"format tag 3", Riff(Chunk("fmt ", FmtBody(2, 44100, 32, 3)) + Chunk("data", data)), false,
       0},
      {"three channels", Riff(Chunk("fmt ", FmtBody(3, 44100, 16)) + Chunk("data", data)), false,
       0},
      {"24 bits", Riff(Chunk("fmt ", FmtBody(2, 44100, 24)) + Chunk("data", data)), false, 0},
      {"rate 0", Riff(Chunk("fmt ", FmtBody(2, 0, 16)) + Chunk("data", data)), false, 0},
      {"fmt of 14 bytes", Riff(Chunk("fmt ", FmtBody(2, 44100, 16).substr(0, 14)) +
                               Chunk("data", data)), false, 0},
      {"fmt cut by the end", Riff(Chunk("fmt ", FmtBody(2, 44100, 16)).substr(0, 20)), false, 0},
      {"not RIFF", "RIFX" + Riff(fmt + Chunk("data", data)).substr(4), false, 0},
      {"not WAVE", Riff(fmt + Chunk("data", data)).replace(8, 4, "AVI "), false, 0},
      {"only the header", "RIFF", false, 0},
      {"no data chunk", Riff(fmt), true, 0},
  };
  for (const Case& c : cases) {
    const std::string path = Write("case.wav", c.file);
    // A fresh buffer for each row keeps a refused file from appearing to work through data left by
    // the row before.
    SoundBuffer b;
    b.Attach(&pack_, &pack_path_, 0, nullptr);
    EXPECT_EQ(b.Load(path.c_str(), 1), c.loads ? 1 : 0) << c.what;
    EXPECT_EQ(b.GetDataSize(), c.data_size) << c.what;
    // A refused file leaves the buffer in its empty state: kind 0, and no voice can be made from
    // it.
    if (!c.loads) {
      EXPECT_EQ(b.Kind(), 0) << c.what;
      EXPECT_EQ(b.CreateVoice(device_.get()), -1) << c.what;
      continue;
    }
    EXPECT_EQ(b.Kind(), 1) << c.what;
    EXPECT_EQ(b.Format().channels, 2) << c.what;
    EXPECT_EQ(b.Format().samples_per_sec, 44100u) << c.what;
    EXPECT_EQ(b.Format().block_align, 4) << c.what;
    // The extension size is reported as 0 even for the row whose format chunk has 18 bytes, so the
    // extra bytes do not reach the stored format.
    EXPECT_EQ(b.Format().extra_size, 0) << c.what;
    // The row without a data chunk has nothing to compare.
    if (c.data_size > 0) {
      EXPECT_EQ(ToSamples(b.Data(), b.GetDataSize()), samples) << c.what;
    }
  }
}

// 44100 frames of 2 channels and 2 bytes make 176400 bytes, which at 176400 bytes per second is
// 1000 ms.
TEST_F(SoundBufferTest, OneSecondReportsItsLength) {
  const std::string path = Write("one.wav", Wav16(Ramp(44100)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  EXPECT_EQ(buffer_.GetLengthMs(), 1000);
  EXPECT_EQ(buffer_.GetDataSize(), 176400u);
  EXPECT_EQ(buffer_.GetVoiceCount(), 1);
}

TEST_F(SoundBufferTest, EightBitMonoLoads) {
  // In unsigned 8-bit PCM the middle value 0x80 is silence. One byte is one frame here, so 11025
  // bytes at 11025 Hz last one second; assuming 16-bit stereo would give a quarter of that.
  std::string bytes(11025, '\x80');
  const std::string path =
      Write("mono8.wav", Riff(Chunk("fmt ", FmtBody(1, 11025, 8)) + Chunk("data", bytes)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  EXPECT_EQ(buffer_.GetLengthMs(), 1000);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
}

// The size in the wrapper matches the decoded size here, so nothing is cut or missing, and the
// samples must equal the reference decode bit for bit.
TEST_F(SoundBufferTest, WrappedOggDecodesToExactlyItsDeclaredSize) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 44100));
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  // Checks the fixture itself before the loader: 44100 frames times 2 channions times 2 bytes. If
  // the encoder padded the stream, the later size checks would mislead.
  ASSERT_EQ(reference.size() * 2, 176400u);
  const std::string path = Write("tone.eog", Zwq(ogg, 176400));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  // Kind 2 marks Ogg data, against 1 for WAVE.
  EXPECT_EQ(buffer_.Kind(), 2);
  EXPECT_EQ(buffer_.GetDataSize(), 176400u);
  EXPECT_EQ(buffer_.GetLengthMs(), 1000);
  // Ogg has no PCM format of its own, so the buffer must describe its decoded output: 16 bits, and
  // 44100 times 4 bytes per second.
  EXPECT_EQ(buffer_.Format().bits_per_sample, 16);
  EXPECT_EQ(buffer_.Format().avg_bytes_per_sec, 176400u);
  ASSERT_NE(buffer_.Data(), nullptr);
  EXPECT_EQ(ToSamples(buffer_.Data(), buffer_.GetDataSize()), reference);
}

// The declared size is an upper bound for the kept data, not a promise. The mono stream decodes to
// 11025 samples, or 22050 bytes; declaring 1000 keeps the first 500 samples, while declaring 40000
// still reports 22050 and leaves no unfilled tail.
TEST_F(SoundBufferTest, WrapperSizeBoundsTheData) {
  const std::string ogg = EncodeOgg(1, 22050, Tones(1, 22050, 11025));
  const std::vector<int16_t> reference = ReferenceDecode(ogg);
  ASSERT_EQ(reference.size(), 11025u);
  struct Case {
    uint32_t declared;
    int loads;
    uint32_t data_size;
  };
  const Case cases[] = {
      {22050, 1, 22050},     // exact
      {1000, 1, 1000},       // smaller: the rest is dropped
      {40000, 1, 22050},     // larger: only what was decoded
      {0, 1, 0},             // nothing kept
      {0x20000000, 0, 0},    // beyond the cap: refused
      {0xFFFFFFFF, 0, 0},
  };
  // Sizes beyond the cap fail the whole load instead of being reduced to the cap, unlike an
  // overstatement such as 40000.
  for (const Case& c : cases) {
    const std::string path = Write("w.eog", Zwq(ogg, c.declared));
    SoundBuffer b;
    b.Attach(&pack_, &pack_path_, 0, nullptr);
    EXPECT_EQ(b.Load(path.c_str(), 1), c.loads) << c.declared;
    EXPECT_EQ(b.GetDataSize(), c.data_size) << c.declared;
    if (c.data_size > 0) {
      const auto got = ToSamples(b.Data(), b.GetDataSize());
      // The loaded data may be shorter than the reference, so it is compared as a prefix.
      EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin())) << c.declared;
    }
  }
}

// Without the wrapper the length comes from the stream: 22050 frames of 4 bytes are 88200 bytes,
// or 500 ms. The load succeeds and a size is reported although the data pointer is null, so
// callers must not take a nonzero size as proof of samples.
TEST_F(SoundBufferTest, BareOggGivesItsLengthButNoSamples) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 22050));
  const std::string path = Write("bare.eog", ogg);
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  EXPECT_EQ(buffer_.Kind(), 2);
  EXPECT_EQ(buffer_.GetDataSize(), 88200u);
  EXPECT_EQ(buffer_.GetLengthMs(), 500);
  EXPECT_EQ(buffer_.Data(), nullptr);
  // The voice is made but holds silence, and the rotation stays.
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
}

TEST_F(SoundBufferTest, BrokenOggNeverLoads) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 8000));
  std::string flipped = ogg;
  // Inverts some bits in bytes 40 to 119, which lie in the Vorbis headers at the start, while the
  // leading "OggS" mark stays intact. The file is thus recognised as Ogg and must fail during
  // header decoding.
  for (size_t i = 40; i < 120 && i < flipped.size(); ++i) flipped[i] ^= 0x5A;
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The rows break the file at successive depths: inside the wrapper's size field, right after the
  // wrapper, at the Ogg mark, and after the first page, whose 58 bytes hold the identification
  // header but not the comment and setup headers a decoder also needs.
  const Case cases[] = {
      {"ZWQ and garbage", Zwq(std::string(5000, '\x33'), 1000)},
      {"ZWQ header only", std::string("ZWQ\x01", 4) + Le32(100)},
      {"ZWQ cut in the size", "ZWQ\x01\x10"},
      {"OggS and garbage", "OggS" + std::string(9000, '\x11')},
      {"first page only", ogg.substr(0, 58)},
      {"headers damaged", flipped},
      {"OggS alone", "OggS"},
  };
  for (const Case& c : cases) {
    const std::string path = Write("broken.eog", c.bytes);
    SoundBuffer b;
    b.Attach(&pack_, &pack_path_, 0, nullptr);
    EXPECT_EQ(b.Load(path.c_str(), 1), 0) << c.what;
    EXPECT_EQ(b.Kind(), 0) << c.what;
    EXPECT_EQ(b.CreateVoice(device_.get()), -1) << c.what;
    // Playing a voice that was never made must be harmless, since a caller may ignore the failed
    // load.
    b.Play(0);
    EXPECT_EQ(b.IsPlaying(0), 0) << c.what;
  }
}

// Damage after the headers is treated differently from damaged headers: the load succeeds with the
// part that decodes. Five seconds are 882000 bytes; with the file cut to 60 percent, the result
// must lie between one second, 176400 bytes, and the full length.
TEST_F(SoundBufferTest, TruncatedAudioKeepsWhatDecodes) {
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 5 * 44100));
  const std::string path = Write("cut.eog", Zwq(ogg.substr(0, ogg.size() * 6 / 10), 882000));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  EXPECT_GT(buffer_.GetDataSize(), 176400u);
  EXPECT_LT(buffer_.GetDataSize(), 882000u);
  const auto reference = ReferenceDecode(ogg);
  const auto got = ToSamples(buffer_.Data(), buffer_.GetDataSize());
  // What was kept must be the true beginning of the sound, with no gap or shift before the cut.
  EXPECT_TRUE(std::equal(got.begin(), got.end(), reference.begin()));
}

// With the archive open, the name given to Load is an entry in the pack, and both WAVE and wrapped
// Ogg entries pass through the same decoding as loose files.
TEST_F(SoundBufferTest, LoadsFromTheVoicePack) {
  const std::vector<int16_t> a = Ramp(441, 1);
  const std::string ogg = EncodeOgg(2, 44100, Tones(2, 44100, 4410));
  const std::string pack_file =
      Write("voice.pck", Pack({{"a.wav", Wav16(a)}, {"b.eog", Zwq(ogg, 17640)}}));
  ASSERT_EQ(pack_.Open(pack_file.c_str()), kOk);
  // The path must be set along with the opened archive, because the buffer was attached to both.
  pack_path_.Assign(pack_file.c_str());
  ASSERT_EQ(buffer_.Load("A.WAV", 1), 1);  // names compare without case
  EXPECT_EQ(ToSamples(buffer_.Data(), buffer_.GetDataSize()), a);
  SoundBuffer ogg_buffer;
  ogg_buffer.Attach(&pack_, &pack_path_, 0, nullptr);
  ASSERT_EQ(ogg_buffer.Load("b.eog", 1), 1);
  EXPECT_EQ(ogg_buffer.GetDataSize(), 17640u);
  EXPECT_EQ(ToSamples(ogg_buffer.Data(), 17640), ReferenceDecode(ogg));
  SoundBuffer missing;
  missing.Attach(&pack_, &pack_path_, 0, nullptr);
  // A name absent from the pack fails the load.
  EXPECT_EQ(missing.Load("c.wav", 1), 0);
}

TEST_F(SoundBufferTest, ShortPackEntryFails) {
  std::string pack = Pack({{"a.wav", Wav16(Ramp(441))}});
  const std::string pack_file = Write("short.pck", pack);
  ASSERT_EQ(pack_.Open(pack_file.c_str()), kOk);
  pack_path_.Assign(pack_file.c_str());
  // The pack shrinks after its directory was read: the entry runs past its end.
  pack.resize(pack.size() - 10);
  // Writes the shortened bytes under the same name, while pack_ keeps the directory it read from
  // the longer file.
  Write("short.pck", pack);
  MemoryFile memory;
  // The read is tested on its own as well as through Load, so a partial entry is seen to be
  // refused at the reading step and not merely by the WAVE parser, which accepts a data chunk cut
  // short by the end of the file.
  EXPECT_EQ(buffer_.ReadPackEntry("a.wav", &memory), 0);
  EXPECT_EQ(buffer_.Load("a.wav", 1), 0);
}

TEST_F(SoundBufferTest, VoicesRotateWhetherOrNotTheyPlay) {
  const std::string path = Write("r.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 3), 1);
  std::vector<int32_t> got;
  for (int i = 0; i < 5; ++i) {
    got.push_back(buffer_.CreateVoice(device_.get()));
    buffer_.Play(got.back());
  }
  // Three voices serve five requests: after 2 the number wraps to 0, although voice 0 is still
  // playing.
  EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2, 0, 1}));
  // The fourth and fifth requests reuse existing voices, so the device holds three, not five.
  EXPECT_EQ(sound_.Voices().size(), 3u);
  // The voice taken over was rewound: it plays again from the start.
  clock_->Advance(20);
  uint32_t play = 0;
  buffer_.Voice(0)->GetCurrentPosition(&play, nullptr);
  // 20 ms at 44100 Hz are 882 frames, and the position is counted in bytes, four for each frame.
  EXPECT_EQ(play, 882u * 4);
}

// The count is checked before the old sound is given up: after the refused loads with 11 and 0,
// the two voices of the first load are still available and numbered from 0.
TEST_F(SoundBufferTest, VoiceCountOutsideOneToTenChangesNothing) {
  const std::string path = Write("v.wav", Wav16(Ramp(441)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 2), 1);
  EXPECT_EQ(buffer_.Load(path.c_str(), 11), 0);
  EXPECT_EQ(buffer_.Load(path.c_str(), 0), 0);
  EXPECT_EQ(buffer_.GetVoiceCount(), 2);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 1);
}

TEST_F(SoundBufferTest, VoiceNumbersOutsideTheVoicesDoNothing) {
  const std::string path = Write("o.wav", Wav16(Ramp(441)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 2), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  // Voice 1 is within the loaded count but has not been created, while 2, -1 and 65535 lie outside
  // it. Both sorts take the same path: actions do nothing, setters return 0, and the volume reads
  // as the minimum, -10000.
  for (int32_t voice : {1, 2, -1, 65535}) {
    buffer_.Play(voice);
    buffer_.PlayLoop(voice, 0);
    buffer_.Stop(voice);
    EXPECT_EQ(buffer_.IsPlaying(voice), 0);
    EXPECT_EQ(buffer_.GetVolume(voice), -10000);
    EXPECT_EQ(buffer_.SetVolume(voice, -100), 0);
    EXPECT_EQ(buffer_.SetPan(voice, 100), 0);
    EXPECT_EQ(buffer_.SetFrequency(voice, 8000), 0);
    EXPECT_EQ(buffer_.GetPositionMs(voice), 0u);
  }
}

TEST_F(SoundBufferTest, LevelPanAndFrequencyClamps) {
  const std::string path = Write("c.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  struct Case {
    const char* what;
    // A member pointer lets one table drive the three setters, which share a signature.
    plat::SoundResult (SoundBuffer::*set)(int32_t, int32_t);
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {"volume 100", &SoundBuffer::SetVolume, 100, 0},
      {"volume -20000", &SoundBuffer::SetVolume, -20000, -10000},
      {"volume -1234", &SoundBuffer::SetVolume, -1234, -1234},
      {"pan -20000", &SoundBuffer::SetPan, -20000, -10000},
      {"pan 12000", &SoundBuffer::SetPan, 12000, 10000},
      {"pan 300", &SoundBuffer::SetPan, 300, 300},
      {"frequency 22050", &SoundBuffer::SetFrequency, 22050, 22050},
      {"frequency 50", &SoundBuffer::SetFrequency, 50, 100},
      {"frequency 200000", &SoundBuffer::SetFrequency, 200000, 100000},
      {"frequency -5", &SoundBuffer::SetFrequency, -5, 100},
  };
  // The rows run on the same voice, so each one also shows that a new value replaces the previous
  // one. Out-of-range values are clamped and reported as success, not refused.
  for (const Case& c : cases) {
    EXPECT_EQ((buffer_.*c.set)(0, c.value), plat::kDsOk) << c.what;
    const auto info = sound_.Voices().at(0);
    // Picks the voice property that belongs to the setter under test. The frequency is unsigned in
    // the voice record, so it is cast to match the signed expectation.
    const int32_t got = c.set == &SoundBuffer::SetVolume ? info.volume
                        : c.set == &SoundBuffer::SetPan  ? info.pan
                                                         : static_cast<int32_t>(info.frequency);
    EXPECT_EQ(got, c.expected) << c.what;
  }
  // The relative calls clamp the sum, not the step: -500 plus 700 is 200 and becomes 0, and 9000
  // plus 5000 becomes 10000. The next step starts from the clamped value.
  buffer_.SetVolume(0, -500);
  buffer_.AddVolume(0, 700);
  EXPECT_EQ(buffer_.GetVolume(0), 0);
  buffer_.AddVolume(0, -20000);
  EXPECT_EQ(buffer_.GetVolume(0), -10000);
  buffer_.SetPan(0, 9000);
  buffer_.AddPan(0, 5000);
  EXPECT_EQ(sound_.Voices().at(0).pan, 10000);
  buffer_.PanLeft(0);
  EXPECT_EQ(sound_.Voices().at(0).pan, -10000);
  buffer_.SetFrequency(0, 44100);
  // 44100 plus 60000 is 104100, held at 100000.
  buffer_.AddFrequency(0, 60000);
  EXPECT_EQ(sound_.Voices().at(0).frequency, 100000u);
}

TEST_F(SoundBufferTest, FrequencyChangesThePlaybackRate) {
  const std::string path = Write("f.wav", Wav16(Ramp(4410)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  buffer_.SetFrequency(0, 22050);
  buffer_.Play(0);
  // At half the rate 4410 frames take 200 ms, so the voice is still playing at 150 ms and has
  // ended at 210 ms.
  clock_->Advance(150);
  EXPECT_EQ(buffer_.IsPlaying(0), 1);  // 100 ms of data last 200 ms
  clock_->Advance(60);
  EXPECT_EQ(buffer_.IsPlaying(0), 0);
}

TEST_F(SoundBufferTest, PlaysSampleExactAndRecordsTheStartPosition) {
  const std::vector<int16_t> samples = Ramp(4410);
  const std::string path = Write("p.wav", Wav16(samples));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  // Drops output captured before this point, so the first captured sample is the first one played.
  sound_.ClearCapture();
  buffer_.Play(0);
  clock_->Advance(50);
  // Stop keeps the position; it does not rewind. The clock stands still until the next Play, so no
  // silence enters the capture and the two parts join without a gap.
  buffer_.Stop(0);
  EXPECT_EQ(buffer_.GetPositionMs(0), 50u);
  buffer_.Play(0);  // resumes where it stopped and records that place
  EXPECT_EQ(buffer_.GetLastPositionMs(), 50);
  // Only 50 ms of the sound remain, so 100 ms carry it past the end and the voice stops by itself.
  clock_->Advance(100);
  const auto out = sound_.Captured();
  ASSERT_GE(out.size(), samples.size());
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), out.begin()));
  EXPECT_EQ(buffer_.IsPlaying(0), 0);
}

TEST_F(SoundBufferTest, LoopingBufferRepeats) {
  const std::vector<int16_t> samples = Ramp(441);
  const std::string path = Write("l.wav", Wav16(samples));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  sound_.ClearCapture();
  buffer_.PlayLoop(0, 12345);  // the loop start is ignored by buffers
  clock_->Advance(35);
  const auto out = sound_.Captured();
  // 35 ms at 44100 Hz are 1543.5 frames, cut to 1543, with two samples each. The loop is 441
  // frames long, so the output covers three full rounds and 220 frames of the fourth, which
  // exposes a gap or repeat at the seam.
  ASSERT_EQ(out.size(), 1543u * 2);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], samples[i % samples.size()]) << i;
  EXPECT_EQ(buffer_.IsPlaying(0), 1);
  buffer_.FadeOut(0, 3);  // buffers stop at once
  EXPECT_EQ(buffer_.IsPlaying(0), 0);
}

// A blank has a fixed 88200 bytes whatever its format; only the length in time changes. At 176400
// bytes per second that is 500 ms.
TEST_F(SoundBufferTest, BlankSoundAndWaveImage) {
  buffer_.MakeBlank(2, 44100, 16);
  EXPECT_EQ(buffer_.GetDataSize(), 88200u);
  EXPECT_EQ(buffer_.GetLengthMs(), 500);
  EXPECT_EQ(buffer_.GetVoiceCount(), 1);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
  BinaryStream* image = buffer_.SaveWav();
  ASSERT_NE(image, nullptr);
  // The image is 44 header bytes, 88200 data bytes and two more zero bytes. The RIFF size, 88236,
  // is the data plus the 36 header bytes after that field.
  ASSERT_EQ(image->Size(), 88246u);
  const std::string bytes(reinterpret_cast<const char*>(image->Data()), image->Size());
  const std::string header = "RIFF" + Le32(88236) + "WAVE" + "fmt " + Le32(16) +
                             FmtBody(2, 44100, 16) + "data" + Le32(88200);
  EXPECT_EQ(bytes.substr(0, 44), header);
  EXPECT_EQ(bytes.substr(44), std::string(88202, '\0'));

  // A mono 8-bit blank has the same byte count, so twice the length.
  SoundBuffer mono;
  mono.MakeBlank(1, 22050, 8);
  EXPECT_EQ(mono.GetDataSize(), 88200u);
  // One byte per frame at 22050 Hz gives 22050 bytes per second, so 88200 bytes last 4000 ms.
  EXPECT_EQ(mono.GetLengthMs(), 4000);
  // Without data there is no image.
  SoundBuffer empty;
  EXPECT_EQ(empty.SaveWav(), nullptr);
}

// The length is a division by the bytes per second, which are 0 here; the answer must be 0 ms and
// not a crash.
TEST_F(SoundBufferTest, BlankWithAZeroRateDoesNotDivide) {
  buffer_.MakeBlank(2, 0, 16);
  EXPECT_EQ(buffer_.GetLengthMs(), 0);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), -1);  // the device refuses the format
}

TEST_F(SoundBufferTest, LockFailureShowsTheBoxes) {
  const std::string path = Write("k.wav", Wav16(Ramp(441)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 2), 1);
  struct Case {
    plat::SoundResult error;
    const char* name;
  };
  // The first four errors have a name shown in a second box. Out of memory has none, so a single
  // box appears.
  const Case cases[] = {
      {plat::kDsErrInvalidParam, "DSERR_INVALIDPARAM"},
      {plat::kDsErrInvalidCall, "DSERR_INVALIDCALL"},
      {plat::kDsErrPrioLevelNeeded, "DSERR_PRIOLEVELNEEDED"},
      {plat::kDsErrBufferLost, "DSERR_BUFFERLOST"},
      {plat::kDsErrOutOfMemory, nullptr},
  };
  // "サウンドバッファのロックに失敗" in Shift_JIS.
  const std::string text =
      "\x83\x54\x83\x45\x83\x93\x83\x68\x83\x6f\x83\x62\x83\x74\x83\x40\x82\xcc\x83\x8d\x83\x62"
      "\x83\x4e\x82\xc9\x8e\xb8\x94\x73";
  for (const Case& c : cases) {
    // Boxes accumulate, so they are cleared to count those of the current error alone.
    boxes_->boxes.clear();
    sound_.SetLockResult(c.error);
    EXPECT_EQ(buffer_.CreateVoice(device_.get()), -1);
    ASSERT_EQ(boxes_->boxes.size(), c.name ? 2u : 1u);
    EXPECT_EQ(boxes_->boxes[0].text, text);
    EXPECT_EQ(boxes_->boxes[0].caption, "");
    EXPECT_EQ(boxes_->boxes[0].flags, plat::kMbOk);
    if (c.name) {
      EXPECT_EQ(boxes_->boxes[1].text, c.name);
      EXPECT_EQ(boxes_->boxes[1].caption, "");
    }
  }
  sound_.SetLockResult(plat::kDsOk);
  // Five failed attempts must not move the rotation: with two voices, the first success still gets
  // number 0.
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
}

// The effect and 3D calls are accepted but have no result to use: setters return 0, no effect
// object comes back, and the voice still plays afterwards.
TEST_F(SoundBufferTest, EffectsAnd3DChangeNothing) {
  const std::string path = Write("e.wav", Wav16(Ramp(44100)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  const int params = 0;
  EXPECT_EQ(buffer_.SetEcho(0, &params), 0);
  EXPECT_EQ(buffer_.SetChorus(0, nullptr), 0);
  EXPECT_EQ(buffer_.SetReverb(0, 1, nullptr), 0);
  EXPECT_EQ(buffer_.SetEffect(0, plat::SoundEffectKind::kGargle), nullptr);
  buffer_.RemoveEffects(0);
  const float pos[3] = {1, 2, 3};
  buffer_.Set3DPosition(0, pos, pos);
  buffer_.Play(0);
  EXPECT_EQ(buffer_.IsPlaying(0), 1);

  // Asked for 3D, a mono voice finds no 3D interface and is not made.
  const std::string mono = Write("m.wav", Riff(Chunk("fmt ", FmtBody(1, 44100, 16)) +
                                               Chunk("data", std::string(882, '\0'))));
  SoundBuffer b3d;
  // The third argument of Attach asks for 3D; the other tests pass 0.
  b3d.Attach(&pack_, &pack_path_, 1, nullptr);
  ASSERT_EQ(b3d.Load(mono.c_str(), 1), 1);
  EXPECT_EQ(b3d.CreateVoice(device_.get()), -1);
}

TEST_F(SoundBufferTest, ReleaseEmptiesAndALaterLoadWorks) {
  const std::string path = Write("z.wav", Wav16(Ramp(441)));
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  ASSERT_EQ(buffer_.CreateVoice(device_.get()), 0);
  // Release destroys the voices as well as the data, which is why the device's voice list is empty
  // below. The attachment to the pack survives, so the next Load needs no new Attach, and
  // numbering starts at 0 again.
  buffer_.Release();
  EXPECT_EQ(buffer_.GetDataSize(), 0u);
  EXPECT_EQ(buffer_.GetLengthMs(), 0);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), -1);
  EXPECT_TRUE(sound_.Voices().empty());
  ASSERT_EQ(buffer_.Load(path.c_str(), 1), 1);
  EXPECT_EQ(buffer_.CreateVoice(device_.get()), 0);
}

}  // namespace
