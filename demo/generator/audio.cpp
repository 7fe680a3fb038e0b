/*
 * Renders sound effects, voice-like babble and short music from arithmetic alone, then packs the
 * samples into file formats. Synthesise picks a branch by the entry's recipe; the branch adds
 * notes and noise into a floating-point Buffer, and ToPcm scales the finished mix to 16-bit
 * interleaved stereo. EncodeWav and EncodeOgg both take those samples, and WrapZwq puts a small
 * header before an Ogg stream. Random parts use generators seeded inside each call, from the
 * entry's name or track number, so calls share no state.
 */
#include "demo/generator/audio.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace demo {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Mixing target with one vector per channel, of equal length. Add sums rather than overwrites, and
// samples past the end are dropped, so a note may ring beyond the buffer. Pan only weakens the far
// side: 0.5 gives left 0.5 and right 1.0, -0.5 the reverse.
struct Buffer {
  std::vector<double> l, r;
  explicit Buffer(size_t n) : l(n, 0.0), r(n, 0.0) {}
  size_t size() const { return l.size(); }
  void Add(size_t i, double v, double pan = 0.0) {
    if (i >= l.size()) return;
    l[i] += v * (1.0 - std::max(0.0, pan));
    r[i] += v * (1.0 + std::min(0.0, pan));
  }
};

// Note 69 is 440 Hz and 12 steps double it, so 81 gives 880 Hz.
double Midi(double note) { return 440.0 * std::pow(2.0, (note - 69.0) / 12.0); }

// A plucked or bowed note with a soft attack and release.
void Note(Buffer& b, double start_s, double length_s, double freq, double level, double pan,
          double brightness, double decay) {
  const size_t s0 = size_t(start_s * kRate), n = size_t(length_s * kRate);
  for (size_t k = 0; k < n; ++k) {
    const double t = double(k) / kRate;
    // Three factors: a 10 ms linear rise, the exponential decay, and a linear fall over the last
    // 50 ms. Starting and ending near zero avoids clicks.
    const double env = std::min(1.0, t / 0.01) * std::exp(-t * decay) * std::min(1.0, (length_s - t) / 0.05);
    const double ph = kTwoPi * freq * t;
    const double v = std::sin(ph) + brightness * 0.5 * std::sin(2 * ph) + brightness * 0.25 * std::sin(3 * ph);
    b.Add(s0 + k, v * env * level, pan);
  }
}

void Noise(Buffer& b, double start_s, double length_s, double level, double smooth, unsigned seed,
           double attack = 0.005, double decay = 0.0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  const size_t s0 = size_t(start_s * kRate), n = size_t(length_s * kRate);
  double lp = 0, lp2 = 0;
  for (size_t k = 0; k < n; ++k) {
    const double t = double(k) / kRate;
    // Each channel has its own one-pole low-pass fed by separate draws, which keeps left and right
    // different. smooth is the share of the gap closed per sample: 0.03 gives a dull rumble, 0.9
    // stays close to white noise.
    lp += (u(rng) - lp) * smooth;
    lp2 += (u(rng) - lp2) * smooth;
    // attack is a divisor here, so it must stay above zero.
    const double env = std::min(1.0, t / attack) * std::exp(-t * decay) * std::min(1.0, (length_s - t) / 0.02);
    b.Add(s0 + k, lp * env * level, 0.3), b.Add(s0 + k, lp2 * env * level, -0.3);
  }
}

// A spoken phrase: syllables of a voiced tone through two vowel formants.
void Voice(Buffer& b, double seconds, double pitch, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1);
  static const double formants[5][2] = {{800, 1200}, {300, 2300}, {350, 1400}, {500, 1900}, {450, 800}};
  double t = 0.08;
  // A syllable lasts at most 0.19 s and starts before seconds - 0.2, so the last one ends inside
  // the clip. A clip of 0.28 s or less stays silent.
  while (t < seconds - 0.2) {
    const double len = 0.11 + 0.08 * u(rng);
    const auto& f = formants[size_t(u(rng) * 5) % 5];
    const double f0 = pitch * (1.0 + 0.1 * (u(rng) - 0.5));
    const size_t s0 = size_t(t * kRate), n = size_t(len * kRate);
    for (size_t k = 0; k < n; ++k) {
      const double tt = double(k) / kRate;
      const double env = std::sin(M_PI * tt / len);
      const double ph = kTwoPi * f0 * (1.0 - 0.15 * tt) * tt;
      double v = 0;
      for (int h = 1; h <= 12; ++h) {
        const double fh = f0 * h;
        // Weight of harmonic h by its distance from the two formants. With f0 = 200 and a first
        // formant of 800, the fourth harmonic gets the full weight of the first bell curve.
        const double g = std::exp(-std::pow((fh - f[0]) / 220, 2)) + 0.6 * std::exp(-std::pow((fh - f[1]) / 300, 2));
        v += g * std::sin(ph * h) / h;
      }
      b.Add(s0 + k, v * env * 0.5);
    }
    t += len + (u(rng) < 0.2 ? 0.12 : 0.02);
  }
}

// A short looping piece: pad chords, bass, a melody, by seed.
void Track(Buffer& b, int seed, bool title) {
  std::mt19937 rng(unsigned(seed) * 7919u);
  const double seconds = double(b.size()) / kRate;
  const double beat = title ? 0.5 : 0.375 + 0.0625 * (seed % 4);
  const int root = 50 + (seed * 5) % 12;
  static const int progressions[4][4] = {{0, 5, 7, 3}, {0, 9, 5, 7}, {0, 3, 10, 7}, {0, 7, 9, 5}};
  const auto& prog = progressions[seed % 4];
  static const int major[7] = {0, 2, 4, 5, 7, 9, 11}, minor[7] = {0, 2, 3, 5, 7, 8, 10};
  const int* scale = seed % 3 == 1 ? minor : major;
  const int bar_beats = 4;
  const int bars = std::max(1, int(seconds / (beat * bar_beats)));
  std::uniform_int_distribution<int> step(-2, 2);
  int degree = 7;
  for (int bar = 0; bar < bars; ++bar) {
    const double t0 = bar * beat * bar_beats;
    const int chord = root + prog[bar % 4];
    for (int k : {0, 4, 7}) {
      const int third = (k == 4 && scale == minor) ? 3 : k;
      Note(b, t0, beat * bar_beats, Midi(chord + third + 12), 0.06, (k - 4) / 8.0, 0.2, 0.3);
    }
    Note(b, t0, beat * 2, Midi(chord - 12), 0.16, 0, 0.5, 1.5);
    Note(b, t0 + beat * 2, beat * 2, Midi(chord - 12 + 7), 0.12, 0, 0.5, 1.5);
    for (int i = 0; i < bar_beats * 2; ++i) {
      if (rng() % 5 == 0) continue;
      degree = std::clamp(degree + step(rng), 0, 13);
      // degree walks over two octaves of the scale. Degree 9 is step 9 % 7 = 2 of the second
      // octave, so in major the note is root + 12 + 4 + 12.
      const int note = root + 12 + scale[degree % 7] + 12 * (degree / 7);
      Note(b, t0 + i * beat / 2, beat * (rng() % 3 == 0 ? 1.0 : 0.5), Midi(note), 0.14, 0.2 * ((i % 2) * 2 - 1),
           0.8, 3.0);
    }
  }
}

std::vector<int16_t> ToPcm(const Buffer& b, double gain) {
  double peak = 1e-9;
  for (size_t i = 0; i < b.size(); ++i) peak = std::max({peak, std::fabs(b.l[i]), std::fabs(b.r[i])});
  // The mix is scaled so that its peak lands on gain: peak 2.0 and gain 0.7 give 0.35 of full
  // scale per unit. Levels inside a recipe therefore matter only against each other. The 60000 cap
  // limits how far a nearly silent mix is raised.
  const double scale = std::min(gain / peak, 60000.0) * 32767.0;
  std::vector<int16_t> out(b.size() * 2);
  for (size_t i = 0; i < b.size(); ++i) {
    out[2 * i] = int16_t(std::clamp(std::lround(b.l[i] * scale), -32767L, 32767L));
    out[2 * i + 1] = int16_t(std::clamp(std::lround(b.r[i] * scale), -32767L, 32767L));
  }
  return out;
}

int SlotOfVoice(const std::string& name) {
  if (name.size() == 8) {
    for (int s = 0; s < 12; ++s)
      if (name[7] == kVoiceLetters[s]) return s;
  }
  for (int s = 0; s < 12; ++s)
    if (name == "test_" + std::string(kCharacterWords[s])) return s;
  return -1;
}

}  // namespace

std::vector<int16_t> Synthesise(const Asset& a) {
  // Widened to 64 bits before multiplying: 60000 ms times 44100 is 2646000000, more than a 32-bit
  // int holds.
  Buffer b(size_t(int64_t(a.ms) * kRate / 1000));
  const double s = a.ms / 1000.0;
  const unsigned seed = unsigned(std::hash<std::string>{}(a.name));
  const std::string& r = a.recipe;
  double gain = 0.7;
  if (r == "voice") {
    const int slot = SlotOfVoice(a.name);
    // Slots 0 to 5 get 170 to 280 Hz and slots 6 to 11 sit 60 Hz lower, so slot 7 is 170 + 22 - 60
    // = 132.
    Voice(b, s, slot < 0 ? 200 : 170 + 22 * (slot % 6) + (slot >= 6 ? -60 : 0), seed);
  } else if (r == "murmur") {
    for (int i = 0; i < 4; ++i) {
      Buffer v(b.size());
      Voice(v, s, 120 + 40 * i, seed + i);
      for (size_t k = 0; k < b.size(); ++k) b.Add(k, v.l[k] * 0.3, i % 2 ? 0.5 : -0.5);
    }
    gain = 0.4;
  } else if (r == "laughter") {
    for (double t = 0.1; t < s - 0.2; t += 0.16) Note(b, t, 0.12, 320 + 60 * std::sin(t * 9), 0.5, 0, 0.9, 12);
  } else if (r == "bell" || r == "chime") {
    const double base = r == "bell" ? 660 : 1046;
    for (double ratio : {1.0, 2.76, 5.4}) Note(b, 0, s, base * ratio, 0.4 / ratio, 0, 0, 2.5);
    if (r == "chime") Note(b, 0.25, s - 0.25, base * 0.75, 0.3, 0.3, 0, 3);
  } else if (r == "rain" || r == "river" || r == "wind") {
    Noise(b, 0, s, 0.6, r == "rain" ? 0.6 : r == "river" ? 0.15 : 0.03, seed, 0.3);
    gain = 0.45;
  } else if (r == "heartbeat") {
    for (double t = 0.05; t < s - 0.3; t += 0.8) {
      Note(b, t, 0.15, 55, 1.0, 0, 0.3, 25), Note(b, t + 0.22, 0.15, 50, 0.7, 0, 0.3, 25);
    }
  } else if (r == "click") {
    Note(b, 0, s, 1800, 0.6, 0, 0.4, 40);
    Noise(b, 0, 0.02, 0.4, 0.9, seed);
  } else if (r == "door") {
    Noise(b, 0, 0.25, 0.8, 0.2, seed, 0.002, 10);
    Note(b, 0.02, s - 0.05, 90, 0.6, 0, 0.5, 8);
  } else if (r == "steps") {
    for (double t = 0.05; t < s - 0.1; t += 0.28) Noise(b, t, 0.09, 0.8, 0.3, seed + unsigned(t * 100), 0.002, 40);
  } else if (r == "birds") {
    std::mt19937 rng(seed);
    for (double t = 0.1; t < s - 0.3; t += 0.25 + 0.3 * (rng() % 100) / 100.0) {
      const size_t s0 = size_t(t * kRate);
      for (size_t k = 0; k < size_t(0.12 * kRate); ++k) {
        const double tt = double(k) / kRate;
        b.Add(s0 + k, std::sin(kTwoPi * (2800 + 1500 * std::sin(tt * 60)) * tt) * std::sin(M_PI * tt / 0.12) * 0.4, 0.4);
      }
    }
    Noise(b, 0, s, 0.05, 0.05, seed, 0.3);
  } else if (r == "track" || r == "title_track") {
    // The title uses a fixed seed and does not parse its name, so WriteMovie can ask for it under
    // a movie's name. The name of a plain track must begin with a number, or std::stoi throws.
    Track(b, r == "title_track" ? 99 : std::stoi(a.name), r == "title_track");
    gain = 0.6;
  } else {
    return {};
  }
  return ToPcm(b, gain);
}

std::vector<uint8_t> EncodeWav(const std::vector<int16_t>& stereo) {
  const uint32_t data = uint32_t(stereo.size() * 2);
  std::vector<uint8_t> out;
  // Copies bytes in host order, which matches WAV's little-endian fields on a little-endian
  // machine.
  auto put = [&](const void* p, size_t n) {
    const auto* c = static_cast<const uint8_t*>(p);
    out.insert(out.end(), c, c + n);
  };
  auto u32 = [&](uint32_t v) { put(&v, 4); };
  auto u16 = [&](uint16_t v) { put(&v, 2); };
  put("RIFF", 4), u32(36 + data), put("WAVE", 4);
  put("fmt ", 4), u32(16), u16(1), u16(2), u32(kRate), u32(kRate * 4), u16(4), u16(16);
  put("data", 4), u32(data);
  put(stereo.data(), data);
  return out;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& stereo, float quality) {
  std::vector<uint8_t> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 2, kRate, quality) != 0) {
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
  ogg_stream_init(&os, 0x5E1A);
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  // The three headers are flushed onto pages of their own below, because Vorbis audio must begin
  // on a fresh page.
  ogg_page og;
  auto put = [&](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  while (ogg_stream_flush(&os, &og)) put(og);
  auto drain = [&] {
    ogg_packet op;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      // vorbis_analysis got no packet pointer, so packets come out through the bitrate manager.
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put(og);
      }
    }
  };
  const size_t frames = stereo.size() / 2;
  constexpr size_t kChunk = 4096;
  for (size_t done = 0; done < frames; done += kChunk) {
    const size_t n = std::min(kChunk, frames - done);
    float** buf = vorbis_analysis_buffer(&vd, int(n));
    for (size_t i = 0; i < n; ++i) {
      buf[0][i] = stereo[2 * (done + i)] / 32768.0f;
      buf[1][i] = stereo[2 * (done + i) + 1] / 32768.0f;
    }
    vorbis_analysis_wrote(&vd, int(n));
    drain();
  }
  // Zero frames marks the end of the stream; the drain after it fetches the last blocks that the
  // encoder was still holding.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) put(og);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

std::vector<uint8_t> WrapZwq(const std::vector<uint8_t>& ogg, uint32_t decoded_bytes) {
  std::vector<uint8_t> out = {'Z', 'W', 'Q', 0};
  // Lowest byte first on any host: 176400 (0x2B110) becomes 10 B1 02 00.
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(decoded_bytes >> (8 * i)));
  out.insert(out.end(), ogg.begin(), ogg.end());
  return out;
}

}  // namespace demo
