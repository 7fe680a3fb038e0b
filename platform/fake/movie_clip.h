// Test clips made on the spot: an MPEG-1 program stream with MPEG-1 video
// of solid-colour frames and, optionally, an MP2 tone.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plat::fake {

struct TestClip {
  int width = 64;
  int height = 48;
  int frames_per_second = 25;   // one MPEG-1 knows: 24, 25, 30, 50, 60
  std::vector<uint32_t> colours;  // one 0x00RRGGBB per frame
  bool audio = true;
  int tone_hz = 440;            // 0: silence
  int amplitude = 8000;
  // Length of the sound; 0 means as long as the pictures.
  int audio_ms = 0;
  // When set, paints frame i (width x height pixels 0x00RRGGBB, rows
  // top-down) in place of the solid colour; colours then only counts frames.
  std::function<void(int frame, uint32_t* pixels)> paint;
  // When not empty, the sound: interleaved stereo 16-bit samples at 44,100 Hz
  // in place of the tone (audio_ms is then their length).
  std::vector<int16_t> samples;
};

// n frames of each colour in turn.
std::vector<uint32_t> ColourRun(const std::vector<uint32_t>& colours, int frames_each);

// Writes the clip to a host path. False on failure, with the reason in
// *error when given.
bool WriteTestClip(const std::string& host_path, const TestClip& clip, std::string* error = nullptr);

}  // namespace plat::fake
