// Sound: the mixer with 16 playing voices and one music stream, as mix time
// per second of audio (target: at most 2% of one core); and decoding a
// wrapped Ogg Vorbis file into memory beside the library alone decoding the
// same stream to 16-bit PCM, both through libvorbis's codec layer and through
// vorbisfile (target: at most 1.1 times the library alone). On a loaded
// machine the interleaved ratio printed last is the one to trust.
#include <benchmark/benchmark.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sound/sound_manager.h"
#include "platform/clock.h"
#include "platform/fake/fake_clock.h"
#include "platform/fake/fake_mmtimer.h"
#include "platform/fake/fake_sound.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"

namespace {

// The benchmarks run on sound files synthesized once per process: two WAV files, a bare Ogg Vorbis
// stream and the same stream behind a small header. GetFiles builds them in a temporary folder on
// first use, and main deletes them at the end. FakeWorld puts a SoundManager on a virtual clock
// and fake devices, which lets the mixing loops advance time themselves. The three decode
// functions take the same Files and report whether the full stream came out, so they can be timed
// both as ordinary benchmarks and in alternation by PrintPairedRatios.
std::string Le32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
  return s;
}

std::string Le16(uint16_t v) {
  // The braces select the initializer-list constructor, giving exactly two bytes, low one first:
  // 0x1234 becomes 34 12.
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string Wav(uint16_t channels, uint32_t rate, uint32_t frames) {
  std::string data(size_t{frames} * channels * 2, '\0');
  auto* s = reinterpret_cast<int16_t*>(data.data());
  // Runs over interleaved samples, not frames, so in stereo the left and right channels take
  // alternate points of one curve. The peak of 8000 + 3000 stays well inside 16 bits.
  for (uint32_t i = 0; i < frames * channels; ++i) {
    s[i] = static_cast<int16_t>(8000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0071));
  }
  const uint16_t align = static_cast<uint16_t>(channels * 2);
  const std::string fmt = Le16(1) + Le16(channels) + Le32(rate) + Le32(rate * align) +
                          Le16(align) + Le16(16);
  // The RIFF size counts what follows it: 4 bytes of "WAVE", 24 of format chunk, 8 of data header
  // and the samples. Two seconds of 44.1 kHz stereo hold 352800 data bytes, so the field is
  // 352836.
  std::string body = "WAVE" + std::string("fmt ") + Le32(16) + fmt + "data" +
                     Le32(static_cast<uint32_t>(data.size())) + data;
  return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

// Thirty seconds of music-like stereo at 44.1 kHz, encoded by libvorbisenc.
std::string MakeOgg(uint32_t seconds) {
  const int channels = 2;
  const long rate = 44100;
  std::string out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) std::abort();
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // The serial number only has to be unique among the streams of one file, and there is a single
  // stream here; DecodeLibvorbis reads it back from the first page.
  ogg_stream_init(&os, 77);
  ogg_packet h, c, code;
  vorbis_analysis_headerout(&vd, &vc, &h, &c, &code);
  ogg_stream_packetin(&os, &h);
  ogg_stream_packetin(&os, &c);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  // Appends one finished page. The flush after the three header packets forces them out before any
  // audio is queued, because Vorbis audio must begin on a fresh page.
  auto put = [&] {
    out.append(reinterpret_cast<const char*>(og.header), og.header_len);
    out.append(reinterpret_cast<const char*>(og.body), og.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put();
  // Moves finished blocks through analysis and bitrate management into pages. It must run after
  // every write to the encoder, including the final empty one, or the blocks made available by
  // that write would stay inside it.
  auto drain = [&] {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put();
      }
    }
  };
  const uint32_t frames = seconds * rate;
  // A fixed seed makes the noise, and so the encoded stream, repeatable between runs.
  uint32_t seed = 1;
  for (uint32_t at = 0; at < frames; at += 1024) {
    // The last chunk is shorter: 1323000 frames make 1291 chunks of 1024 and one of 1016.
    const int n = static_cast<int>(std::min<uint32_t>(1024, frames - at));
    float** buf = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i) {
      const double t = double(at + i) / rate;
      seed = seed * 1103515245u + 12345u;
      // Takes 15 of the generator's upper bits and maps them to -0.5 up to just under 0.5. Scaled
      // by 0.05 and added to the sines, the left channel peaks below 0.575, so nothing clips.
      const float noise = ((seed >> 16) & 0x7FFF) / 32768.0f - 0.5f;
      buf[0][i] = float(0.4 * std::sin(2 * M_PI * 220 * t) * std::sin(2 * M_PI * 0.5 * t) +
                        0.15 * std::sin(2 * M_PI * 1760 * t)) + 0.05f * noise;
      buf[1][i] = float(0.4 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 2500 * t)) +
                  0.05f * noise;
    }
    vorbis_analysis_wrote(&vd, n);
    drain();
  }
  // Writing zero samples marks the end of the stream. The encoder then releases its last blocks
  // and records the exact length, on which the size checks of the decoders depend.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) put();
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

struct Files {
  std::string folder;
  std::string ogg;          // the bare stream, in memory
  // 30 s x 44100 frames x 2 channels x 2 bytes = 5292000. The decoders use it both as the buffer
  // size and as the test for a complete result.
  uint32_t decoded = 0;     // its 16-bit PCM size
  std::string eog;          // wrapped, on disk
  std::string music;        // bare, on disk
  std::string stereo_wav;   // 44.1 kHz stereo, on disk
  std::string mono_wav;     // 22.05 kHz mono, on disk
};

void WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
}

const Files& GetFiles() {
  static const Files files = [] {
    Files f;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char folder[] = "/tmp/sound_bench_XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    f.folder = folder;
    f.ogg = MakeOgg(30);
    f.decoded = 30 * 44100 * 4;
    f.eog = f.folder + "/music.eog";
    // The wrapper is eight bytes, a four-byte tag and the little-endian decoded size, followed by
    // the untouched stream.
    WriteFile(f.eog, std::string("ZWQ\x01", 4) + Le32(f.decoded) + f.ogg);
    f.music = f.folder + "/stream.eog";
    WriteFile(f.music, f.ogg);
    f.stereo_wav = f.folder + "/stereo.wav";
    WriteFile(f.stereo_wav, Wav(2, 44100, 2 * 44100));
    f.mono_wav = f.folder + "/mono.wav";
    WriteFile(f.mono_wav, Wav(1, 22050, 2 * 22050));
    return f;
  }();
  return files;
}

// The engine on the fake device: the mixer runs whenever the virtual clock
// has moved, so each iteration mixes exactly one second of audio.
struct FakeWorld {
  plat::fake::FakeClock clock;
  plat::fake::FakeSound sound;
  plat::fake::FakeMultimediaTimers timers;
  // Held by pointer so that it can be created after the backends are installed and destroyed
  // before they are removed.
  std::unique_ptr<SoundManager> manager;
  // Only its address is used, as the window passed to Init.
  int window = 0;

  FakeWorld() {
    plat::SetClock(&clock);
    sound.capture = false;
    plat::SetSoundBackend(&sound);
    plat::SetMultimediaTimers(&timers);
    manager = std::make_unique<SoundManager>();
    if (manager->Init(&window, "", 0, 100, plat::kCoopPriority, 2, 44100, 16) != 0) std::abort();
  }
  ~FakeWorld() {
    manager.reset();
    plat::SetMultimediaTimers(nullptr);
    plat::SetSoundBackend(nullptr);
    plat::SetClock(nullptr);
  }

  // Sixteen looping voices: ten of a 44.1 kHz stereo sound and six of a
  // 22.05 kHz mono one played at other rates, all at reduced levels and
  // panned, so every path of the mixer runs.
  void StartVoices() {
    const Files& f = GetFiles();
    // The counts given to the two NewBuffer calls match the voices created below, ten stereo and
    // six mono.
    const int32_t stereo = manager->NewBuffer(f.stereo_wav.c_str(), 10);
    const int32_t mono = manager->NewBuffer(f.mono_wav.c_str(), 6);
    for (int i = 0; i < 16; ++i) {
      const SoundHandle h = manager->CreateVoice(i < 10 ? stereo : mono);
      // A handle whose low 16 bits are all ones stands for a voice that could not be created.
      if ((h & 0xFFFF) == 0xFFFF) std::abort();
      // Volume cycles through 0, -300, -600, -900 and -1200, and pan through -2500, 0 and 2500, so
      // neighbouring voices differ in both.
      manager->SetVolume(h, -300 * (i % 5));
      manager->SetPan(h, (i % 3 - 1) * 2500);
      // Gives 38000 for voice 10 up to 48000 for voice 15, about 1.7 to 2.2 times the file's own
      // 22050.
      if (i >= 10) manager->SetFrequency(h, 18000 + 2000 * i);
      manager->PlayLoop(h, 0);
    }
  }
};

void BM_Mix16Voices(benchmark::State& state) {
  FakeWorld world;
  world.StartVoices();
  for (auto _ : state) {
    // Sixteen steps of 60 ms and a last one of 40 ms add up to exactly 1000 ms, which the
    // percentage printed by Finalize relies on.
    for (int step = 0; step < 1000; step += 60) {
      world.clock.Advance(step + 60 <= 1000 ? 60 : 1000 - step);
      world.sound.Pump();
    }
  }
}
BENCHMARK(BM_Mix16Voices)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_Mix16VoicesAndMusic(benchmark::State& state) {
  FakeWorld world;
  world.StartVoices();
  const SoundHandle music =
      world.manager->CreateVoice(world.manager->NewStream(GetFiles().music.c_str()));
  // The first voice of a new stream is expected to have zero in the low half of its handle;
  // anything else means the music did not start.
  if ((music & 0xFFFF) != 0) std::abort();
  world.manager->PlayLoop(music, 0);
  for (auto _ : state) {
    // The window's part: an update for every timer message.
    for (int step = 0; step < 1000; step += 60) {
      world.clock.Advance(step + 60 <= 1000 ? 60 : 1000 - step);
      world.manager->Update(music);
    }
  }
}
BENCHMARK(BM_Mix16VoicesAndMusic)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The three decodes compared; each false when it did not give the whole
// stream.
bool DecodeOurs(const Files& f) {
  // The buffer is local, so allocating and freeing its memory is part of the measured time.
  SoundBuffer buffer;
  if (buffer.Load(f.eog.c_str(), 1) != 1 || buffer.GetDataSize() != f.decoded) return false;
  benchmark::DoNotOptimize(buffer.Data());
  return true;
}

struct MemorySource {
  const std::string* data;
  size_t pos;
};

size_t ReadMemory(void* ptr, size_t size, size_t n, void* user) {
  auto* s = static_cast<MemorySource*>(user);
  // Clamps to what is left, so at the end of the data it copies nothing and returns 0, which
  // vorbisfile takes as end of file.
  const size_t got = std::min(size * n, s->data->size() - s->pos);
  std::memcpy(ptr, s->data->data() + s->pos, got);
  s->pos += got;
  return size ? got / size : 0;
}

bool DecodeVorbisfile(const Files& f) {
  // Plain new char[] leaves the memory uninitialized, so the reference is not charged for clearing
  // it.
  std::unique_ptr<char[]> pcm(new char[f.decoded]);
  MemorySource src{&f.ogg, 0};
  // The seek, tell and close callbacks stay null. vorbisfile then treats the source as unseekable
  // and reads it once from front to back.
  ov_callbacks cb{};
  cb.read_func = ReadMemory;
  OggVorbis_File vf;
  if (ov_open_callbacks(&src, &vf, nullptr, 0, cb) != 0) return false;
  uint32_t at = 0;
  int section = 0;
  while (at < f.decoded) {
    // One call may return far less than was asked for, hence the loop. The arguments after the
    // length ask for little-endian, 16-bit, signed samples.
    const long n = ov_read(&vf, pcm.get() + at,
                           static_cast<int>(std::min<uint32_t>(4096, f.decoded - at)), 0, 2, 1,
                           &section);
    // Zero is the end and a negative value an error; either way the length comparison at the
    // bottom decides the result.
    if (n <= 0) break;
    at += static_cast<uint32_t>(n);
  }
  ov_clear(&vf);
  benchmark::DoNotOptimize(pcm.get());
  return at == f.decoded;
}

// The codec layer alone, the least a decoder can do: libogg pages and
// packets, libvorbis synthesis, and a plain float to 16-bit loop, all from
// memory.
bool DecodeLibvorbis(const Files& f) {
  std::unique_ptr<int16_t[]> pcm(new int16_t[f.decoded / 2]);
  ogg_sync_state oy;
  ogg_stream_state os;
  ogg_page og;
  ogg_packet op;
  vorbis_info vi;
  vorbis_comment vc;
  vorbis_dsp_state vd;
  vorbis_block vb;
  ogg_sync_init(&oy);
  vorbis_info_init(&vi);
  vorbis_comment_init(&vc);
  size_t in = 0;
  // Hands libogg up to 4096 more bytes and returns false once the input is used up, which is how
  // both loops below come to an end.
  auto feed = [&] {
    if (in >= f.ogg.size()) return false;
    const size_t n = std::min<size_t>(4096, f.ogg.size() - in);
    std::memcpy(ogg_sync_buffer(&oy, static_cast<long>(n)), f.ogg.data() + in, n);
    ogg_sync_wrote(&oy, static_cast<long>(n));
    in += n;
    return true;
  };
  // The stream state needs a serial number, known only once the first page has arrived. The flag
  // also tells the cleanup whether there is anything to clear.
  bool stream = false;
  int headers = 0;
  while (headers < 3) {
    if (ogg_sync_pageout(&oy, &og) != 1) {
      if (!feed()) break;
      continue;
    }
    if (!stream) {
      ogg_stream_init(&os, ogg_page_serialno(&og));
      stream = true;
    }
    ogg_stream_pagein(&os, &og);
    // Stops at the third header even if more packets are queued; those stay in the stream state
    // for the audio loop.
    while (headers < 3 && ogg_stream_packetout(&os, &op) == 1) {
      vorbis_synthesis_headerin(&vi, &vc, &op);
      ++headers;
    }
  }
  size_t at = 0;
  const size_t total = f.decoded / 2;
  // Synthesis can be set up only from complete headers. Otherwise nothing is decoded, at stays 0
  // and the function returns false.
  if (headers == 3) {
    vorbis_synthesis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    const int channels = vi.channels;
    for (;;) {
      // Empties the stream state before asking for another page, so packets left over from the
      // header phase are decoded first.
      while (ogg_stream_packetout(&os, &op) == 1) {
        if (vorbis_synthesis(&vb, &op) == 0) vorbis_synthesis_blockin(&vd, &vb);
        float** samples = nullptr;
        int n;
        while ((n = vorbis_synthesis_pcmout(&vd, &samples)) > 0) {
          // The bound keeps surplus samples from running past the buffer; they are still consumed
          // below.
          for (int i = 0; i < n && at + channels <= total; ++i) {
            for (int c = 0; c < channels; ++c) {
              const float v = samples[c][i] * 32767.0f;
              // Clamps before converting, since casting an out-of-range float to int16_t is
              // undefined. A sample of 1.2 becomes 32767, -1.1 becomes -32768, and 0.5 is
              // truncated to 16383.
              pcm[at++] = v >= 32767.0f ? 32767 : v > -32768.0f ? static_cast<int16_t>(v) : -32768;
            }
          }
          // Without this the decoder would offer the same samples again and the loop would never
          // end.
          vorbis_synthesis_read(&vd, n);
        }
      }
      if (ogg_sync_pageout(&oy, &og) == 1) {
        ogg_stream_pagein(&os, &og);
      } else if (!feed()) {
        break;
      }
    }
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
  }
  if (stream) ogg_stream_clear(&os);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  ogg_sync_clear(&oy);
  benchmark::DoNotOptimize(pcm.get());
  return at == total;
}

void BM_LoadOggIntoMemory(benchmark::State& state) {
  const Files& f = GetFiles();
  // Not referred to again: it is here for its constructor, which installs the fake sound backend
  // and a manager before the buffer is loaded.
  FakeWorld world;
  for (auto _ : state) {
    if (!DecodeOurs(f)) {
      // SkipWithError only marks the run as failed, so the break is needed to leave the loop.
      state.SkipWithError("the load failed");
      break;
    }
  }
}
BENCHMARK(BM_LoadOggIntoMemory)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_VorbisfileAlone(benchmark::State& state) {
  const Files& f = GetFiles();
  for (auto _ : state) {
    if (!DecodeVorbisfile(f)) {
      state.SkipWithError("vorbisfile failed");
      break;
    }
  }
}
BENCHMARK(BM_VorbisfileAlone)->Unit(benchmark::kMillisecond)->Repetitions(5);

void BM_LibvorbisAlone(benchmark::State& state) {
  const Files& f = GetFiles();
  for (auto _ : state) {
    if (!DecodeLibvorbis(f)) {
      state.SkipWithError("libvorbis failed");
      break;
    }
  }
}
BENCHMARK(BM_LibvorbisAlone)->Unit(benchmark::kMillisecond)->Repetitions(5);

// The decodes taken in turn, so that a slow spell of a loaded machine falls
// on all of them alike; the median of the per-round ratios.
void PrintPairedRatios() {
  const Files& f = GetFiles();
  FakeWorld world;
  using Clock = std::chrono::steady_clock;
  auto time = [&](bool (*decode)(const Files&)) {
    const auto t0 = Clock::now();
    if (!decode(f)) std::abort();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  };
  // Odd, so that element 7 of the sorted ratios is the true median.
  constexpr int kRounds = 15;
  std::vector<double> vs_codec, vs_file;
  for (int i = 0; i < kRounds; ++i) {
    // Timed once per round and divided by both references, so the two ratios of a round share one
    // measurement.
    const double ours = time(DecodeOurs);
    vs_codec.push_back(ours / time(DecodeLibvorbis));
    vs_file.push_back(ours / time(DecodeVorbisfile));
  }
  std::sort(vs_codec.begin(), vs_codec.end());
  std::sort(vs_file.begin(), vs_file.end());
  std::printf("30 s Ogg into memory, %d interleaved rounds, median ratio: %.3fx libvorbis's codec"
              " layer alone, %.3fx vorbisfile alone (target <= 1.1x)\n",
              kRounds, vs_codec[kRounds / 2], vs_file[kRounds / 2]);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      // The fastest repetition: other load on the machine only slows a run.
      if (r.run_type != Run::RT_Iteration || r.iterations <= 0 || r.error_occurred) continue;
      // The full name of a repeated benchmark carries a repetition suffix; the function name alone
      // matches the lookups in Finalize.
      const std::string name = r.run_name.function_name;
      const double t = r.GetAdjustedRealTime();
      const auto it = ms_.find(name);
      if (it == ms_.end() || t < it->second) ms_[name] = t;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Milliseconds out of 1000, divided by 10, give percent: 15 ms is 1.5% of a core. A benchmark
    // left out by a filter has no entry and is skipped.
    for (const char* name : {"BM_Mix16Voices", "BM_Mix16VoicesAndMusic"}) {
      const auto it = ms_.find(name);
      if (it == ms_.end()) continue;
      // Each iteration is one second of audio, timed in milliseconds.
      std::printf("%s: %.2f ms per second of audio = %.3f%% of one core (target <= 2%%)\n", name,
                  it->second, it->second / 10.0);
    }
    const auto ours = ms_.find("BM_LoadOggIntoMemory");
    // Both library results are compared with the same load time; name + 3 drops the "BM_" prefix
    // in the output.
    for (const char* name : {"BM_LibvorbisAlone", "BM_VorbisfileAlone"}) {
      const auto lib = ms_.find(name);
      if (ours == ms_.end() || lib == ms_.end() || lib->second <= 0) continue;
      std::printf("30 s Ogg into memory: %.2f ms; %s: %.2f ms; ratio %.3fx (target <= 1.1x)\n",
                  ours->second, name + 3, lib->second, ours->second / lib->second);
    }
  }

 private:
  std::map<std::string, double> ms_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintPairedRatios();
  benchmark::Shutdown();
  // The files go before the folder, because a directory that still has entries cannot be removed.
  // The names must match those written by GetFiles.
  const std::string folder = GetFiles().folder;
  for (const char* name : {"/music.eog", "/stream.eog", "/stereo.wav", "/mono.wav"}) {
    std::remove((folder + name).c_str());
  }
  std::remove(folder.c_str());
  return 0;
}
