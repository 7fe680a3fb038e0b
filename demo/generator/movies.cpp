/*
 * Builds a movie as a clip description with a sound track and a paint callback, then hands it to
 * the clip writer. WriteMovie renders the sound through Synthesise and paints two layers once: a
 * wide scrolling background and a title or blossom. For each frame, the callback lets Compose
 * shift and blend the layers and Petals draw on top. A frame's picture depends only on its number,
 * so no state passes between frames.
 */
#include "demo/generator/movies.h"

#include <algorithm>
#include <cmath>

#include "demo/generator/art.h"
#include "demo/generator/audio.h"
#include "platform/fake/movie_clip.h"

namespace demo {

namespace {

constexpr int kFps = 25;

// Blends each 8-bit channel by a out of 255: 100 under 200 at a = 51 gives (100 * 204 + 200 * 51)
// / 255 = 120.
uint32_t Over(uint32_t d, uint32_t s, int a) {
  auto ch = [&](int sh) { return ((((d >> sh) & 255) * (255 - a) + ((s >> sh) & 255) * a) / 255) << sh; };
  return ch(16) | ch(8) | ch(0);
}

// Layers painted once, moved and faded per frame.
void Compose(uint32_t* px, int w, int h, const Art& back, int back_dx, const Art& front, int fx, int fy,
             int front_alpha) {
  const uint32_t* b = back.Pixels().data();
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = b + size_t(y) * size_t(back.Width());
    uint32_t* out = px + size_t(y) * size_t(w);
    // The background wraps at its own width, so scrolling does not run out of pixels.
    int bx = back_dx % back.Width();
    for (int x = 0; x < w; ++x) {
      out[x] = row[bx];
      if (++bx == back.Width()) bx = 0;
    }
    const int ly = y - fy;
    if (ly < 0 || ly >= front.Height()) continue;
    for (int x = std::max(fx, 0); x < std::min(w, fx + front.Width()); ++x) {
      const int a = front.AlphaAt(x - fx, ly) * front_alpha / 255;
      if (a) out[x] = Over(out[x], front.At(x - fx, ly), a);
    }
  }
}

void Petals(uint32_t* px, int w, int h, int frame, int count) {
  for (int i = 0; i < count; ++i) {
    const double t = frame / double(kFps);
    const int x = int(std::fmod(i * 97.0 + t * (40 + i % 30) + 30 * std::sin(t + i), w));
    const int y = int(std::fmod(i * 53.0 + t * (60 + i % 40), h));
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        if (dx * dx * 4 + dy * dy * 9 <= 36 && x + dx >= 0 && x + dx < w && y + dy >= 0 && y + dy < h)
          px[size_t(y + dy) * size_t(w) + size_t(x + dx)] = Rgb(246, 184, 206);
  }
}

}  // namespace

bool WriteMovie(const Asset& a, const std::string& host_path, std::string* error) {
  plat::fake::TestClip clip;
  clip.width = a.width;
  clip.height = a.height;
  clip.frames_per_second = kFps;
  const int frames = a.ms * kFps / 1000;
  clip.colours.assign(size_t(frames), 0);
  // The sound comes from a copy of the entry with another recipe, so it keeps the movie's length
  // in ms.
  Asset music = a;
  music.recipe = a.recipe == "opening" ? "title_track" : "wind";
  clip.samples = Synthesise(music);
  clip.audio = !clip.samples.empty();

  const bool opening = a.recipe == "opening";
  Art back(a.width * 2, a.height);  // as tall as the frame
  back.VGradient({0, 0, back.Width(), back.Height()}, opening ? Rgb(20, 30, 90) : Rgb(250, 170, 120),
                 opening ? Rgb(150, 180, 230) : Rgb(90, 60, 120));
  for (int layer = 0; layer < 2; ++layer) {
    // Each hill line makes a whole number of waves, 2 or 3, over the width, so the edges meet when
    // Compose wraps.
    std::vector<std::pair<double, double>> pts = {{0, double(a.height)}};
    for (int x = 0; x <= back.Width(); x += 16)
      pts.push_back({double(x), a.height * (0.7 + 0.1 * layer) - 30 * std::sin(x * 6.2831853 / back.Width() * (2 + layer))});
    pts.push_back({double(back.Width()), double(a.height)});
    back.Polygon(pts, layer ? Rgb(20, 30, 60) : Rgb(50, 60, 110));
  }
  Art title(a.width, a.height / 3, 0, 0);
  if (opening) {
    title.TextCentred({0, 0, title.Width(), title.Height() * 2 / 3}, "青嵐譚", a.height / 6, Rgb(255, 255, 255),
                      Rgb(10, 10, 30), true);
    title.TextCentred({0, title.Height() / 2, title.Width(), title.Height()}, "～セイランタン～", a.height / 18,
                      Rgb(250, 214, 120));
  } else {
    title.Blossom(title.Width() / 2.0, title.Height() / 2.0, title.Height() / 2.2, Rgb(244, 170, 196));
  }
  // back and title are captured by reference, so the callback is usable only until this function
  // returns.
  clip.paint = [&](int f, uint32_t* px) {
    // The title waits one second, then fades in over two: frame 25 gives 0, 50 gives 127, 75 gives
    // 255.
    const int fade = opening ? std::clamp((f - kFps) * 255 / (2 * kFps), 0, 255) : 255;
    Compose(px, a.width, a.height, back, f * 2, title, 0, opening ? a.height / 4 : a.height / 3, fade);
    Petals(px, a.width, a.height, f, opening ? 60 : 25);
  };
  return plat::fake::WriteTestClip(host_path, clip, error);
}

}  // namespace demo
