// Sounds made by the tests: WAVE images, Ogg Vorbis streams (libvorbisenc),
// the ".eog" wrapper, packs; and the fake platform the sound tests run on.
#pragma once
#include <gtest/gtest.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/sound/vorbis_state.h"
#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_message_box.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/message_box.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"
#include "tests/support/scoped_install.h"
#include "tests/support/temp_dir.h"

namespace sound_fixtures {

inline std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  // Lowest byte first whatever the host's byte order: 44100 is 0xAC44 and becomes 44 AC 00 00.
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string Le16(uint16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

// One chunk: tag, size, body, a pad byte after an odd body.
inline std::string Chunk(const std::string& tag, const std::string& body,
                         int64_t declared = -1) {
  // A declared size of zero or more is written in place of the real one, which lets a test build a
  // header that promises more data than follows. The pad byte is never counted in the size.
  std::string s = tag + Le32(declared < 0 ? static_cast<uint32_t>(body.size())
                                          : static_cast<uint32_t>(declared));
  s += body;
  if (body.size() & 1) s += '\0';
  return s;
}

inline std::string FmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t tag = 1,
                           uint32_t extra = 0) {
  // Bytes per frame: 2 channels * 16 bits / 8 = 4. The byte rate is derived from it, 4 * 44100 =
  // 176400.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  std::string s = Le16(tag) + Le16(channels) + Le32(rate) + Le32(align * rate) + Le16(align) +
                  Le16(bits);
  // The fields above take 16 bytes. Extra bytes make a longer format chunk, whose reader must go
  // by the chunk's size to find the next one.
  s += std::string(extra, '\x7');
  return s;
}

inline std::string Riff(const std::string& chunks) {
  // The RIFF size leaves out its own tag and size field but includes the four letters of WAVE,
  // hence the 4.
  return "RIFF" + Le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

// Samples as little-endian bytes.
inline std::string Bytes(const std::vector<int16_t>& samples) {
  std::string s(samples.size() * 2, '\0');
  // Copies memory as it is, so the result is little-endian only on a little-endian host.
  std::memcpy(s.data(), samples.data(), s.size());
  return s;
}

// Distinct, easily recognised stereo frames: left and right ramps that do
// not repeat within a few seconds.
inline std::vector<int16_t> Ramp(uint32_t frames, uint32_t seed = 1) {
  std::vector<int16_t> s(size_t{frames} * 2);
  for (uint32_t i = 0; i < frames; ++i) {
    // The subtraction wraps in unsigned arithmetic and the cast brings the negative value back:
    // with seed 1, frame 0 is 101 - 15000 = -14899 on the left and 15000 - 7 = 14993 on the right.
    // Both ramps stay within about 15000 of zero. Their periods differ, 30011 and 29989 frames, so
    // the pair does not repeat when one side does.
    s[2 * i] = static_cast<int16_t>((i * 7 + seed * 101) % 30011 - 15000);
    s[2 * i + 1] = static_cast<int16_t>(15000 - (i * 13 + seed * 7) % 29989);
  }
  return s;
}

inline std::string Wav16(const std::vector<int16_t>& samples, uint16_t channels = 2,
                         uint32_t rate = 44100) {
  return Riff(Chunk("fmt ", FmtBody(channels, rate, 16)) + Chunk("data", Bytes(samples)));
}

// Interleaved float samples: a few sines, below full scale.
inline std::vector<float> Tones(int channels, long rate, uint32_t frames) {
  std::vector<float> s(size_t{frames} * channels);
  for (uint32_t i = 0; i < frames; ++i) {
    for (int c = 0; c < channels; ++c) {
      const double t = static_cast<double>(i) / rate;
      // The peak cannot pass 0.5 + 0.2 = 0.7. Each channel has its own first tone, 440 Hz and then
      // 550 Hz, so swapped channels give different samples.
      s[size_t{i} * channels + c] =
          static_cast<float>(0.5 * std::sin(2 * M_PI * (440.0 + 110 * c) * t) +
                             0.2 * std::sin(2 * M_PI * 1234.5 * t));
    }
  }
  return s;
}

// An Ogg Vorbis stream of the samples.
inline std::string EncodeOgg(int channels, long rate, const std::vector<float>& interleaved,
                             float quality = 0.2f, int serial = 4242) {
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    // Marks the test as failed but does not stop it; the caller gets an empty string.
    ADD_FAILURE() << "vorbis_encode_init_vbr failed";
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comment, code;
  // A Vorbis stream must begin with these three packets in this order. The flush that follows
  // closes their pages, so the audio starts on a fresh one.
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  auto put = [&](const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put(og);
  // Moves everything the encoder has ready through block, packet and page. Only filled pages are
  // written here, so the rest stays in the stream state until the last flush.
  auto drain = [&]() {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put(og);
      }
    }
  };
  const size_t frames = interleaved.size() / channels;
  for (size_t at = 0; at < frames; at += 1024) {
    const int n = static_cast<int>(std::min<size_t>(1024, frames - at));
    float** buffer = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i) {
      // The encoder wants one array per channel, so the interleaved samples are pulled apart.
      for (int c = 0; c < channels; ++c) buffer[c][i] = interleaved[(at + i) * channels + c];
    }
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Zero samples tell the encoder that the input has ended. The drain after it fetches the last
  // blocks; without both, the end of the sound would be missing. With no input at all this yields
  // a stream that has headers but no audio.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) put(og);
  // The block and the analysis state refer to the info, so the info is cleared last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// The stream decoded by vorbisfile alone, converted by the system's rule.
inline std::vector<int16_t> ReferenceDecode(const std::string& ogg, int* channels = nullptr,
                                            long* rate = nullptr) {
  struct Source {
    const std::string* data;
    size_t pos;
  } src{&ogg, 0};
  // With just a read function set, vorbisfile treats the source as not seekable and decodes it
  // from front to back.
  ov_callbacks cb{};
  cb.read_func = [](void* ptr, size_t size, size_t n, void* user) -> size_t {
    auto* s = static_cast<Source*>(user);
    const size_t want = size * n;
    // At the end of the data this becomes zero, which vorbisfile takes as the end of the file.
    const size_t got = std::min(want, s->data->size() - s->pos);
    std::memcpy(ptr, s->data->data() + s->pos, got);
    s->pos += got;
    return size ? got / size : 0;
  };
  std::vector<int16_t> pcm;
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) {
    ADD_FAILURE() << "vorbisfile cannot open the fixture";
    return pcm;
  }
  const vorbis_info* vi = ov_info(&vf, -1);
  if (channels) *channels = vi->channels;
  if (rate) *rate = vi->rate;
  int section = 0;
  for (;;) {
    float** f = nullptr;
    const long n = ov_read_float(&vf, &f, 4096, &section);
    // Zero is the end and negative values are errors. Both stop the loop, and what was decoded so
    // far is returned.
    if (n <= 0) break;
    for (long i = 0; i < n; ++i) {
      // Uses the same conversion function as the engine, so tests can compare samples for equality
      // instead of closeness.
      for (int c = 0; c < vi->channels; ++c) pcm.push_back(FloatToPcm16(f[c][i]));
    }
  }
  ov_clear(&vf);
  return pcm;
}

inline std::string Zwq(const std::string& ogg, uint32_t declared) {
  // An eight-byte header: three letters, a byte of 1 and the declared size. The size is whatever
  // the caller passes, so it may differ from what the stream really decodes to.
  return std::string("ZWQ") + '\x01' + Le32(declared) + ogg;
}

// A pack: count, directory {key, offset, size}, names, data.
inline std::string Pack(const std::vector<std::pair<std::string, std::string>>& entries) {
  // Offsets count from the start of the pack, so the length of everything before the data must be
  // known first. Two entries named m.wav and n.wav give 4 + 2 * 12 + 2 * 6 = 40, the offset of the
  // first one's data.
  uint32_t header = 4 + 12 * static_cast<uint32_t>(entries.size());
  for (const auto& e : entries) header += static_cast<uint32_t>(e.first.size()) + 1;
  std::string s = Le32(static_cast<uint32_t>(entries.size()));
  uint32_t offset = header;
  for (const auto& e : entries) {
    s += Le32(0) + Le32(offset) + Le32(static_cast<uint32_t>(e.second.size()));
    offset += static_cast<uint32_t>(e.second.size());
  }
  for (const auto& e : entries) s += e.first + '\0';
  for (const auto& e : entries) s += e.second;
  return s;
}

inline std::vector<int16_t> ToSamples(const uint8_t* bytes, uint32_t n) {
  // An odd last byte is dropped. The check below avoids a memcpy with the null pointer an empty
  // vector may hold.
  std::vector<int16_t> s(n / 2);
  if (!s.empty()) std::memcpy(s.data(), bytes, s.size() * 2);
  return s;
}

// Installs the fake sound device and timers; gives the virtual clock, the
// recorded boxes and a temporary folder.
class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock and the message boxes are process-wide, so the fakes must already be installed
    // when a test starts. If not, the cast gives null and the set-up fails.
    clock_ = dynamic_cast<plat::fake::FakeClock*>(&plat::Clock());
    ASSERT_NE(clock_, nullptr);
    boxes_ = dynamic_cast<plat::fake::FakeMessageBoxes*>(&plat::MessageBoxes());
    ASSERT_NE(boxes_, nullptr);
    // Boxes recorded by an earlier test would otherwise be counted in this one.
    boxes_->boxes.clear();
  }

  std::string Write(const std::string& name, const std::string& bytes) {
    dir_.Write(name, bytes);
    return dir_.File(name);
  }

  plat::fake::FakeClock* clock_ = nullptr;
  plat::fake::FakeMessageBoxes* boxes_ = nullptr;
  plat::fake::FakeSound sound_;
  plat::fake::FakeMultimediaTimers timers_;
  // Members are destroyed in reverse order, so the two scopes must stay below the fakes they
  // install: each scope ends while its fake still exists.
  ScopedInstall<plat::SoundBackend*> sound_scope_{&plat::SetSoundBackend, &sound_};
  ScopedInstall<plat::MultimediaTimerService*> timers_scope_{&plat::SetMultimediaTimers,
                                                             &timers_};
  TempDir dir_;
};

}  // namespace sound_fixtures
