// Plays a movie file in the game window, for a look at the picture and a
// listen to the sound:
//
//   play_movie FILE [LEFT TOP WIDTH HEIGHT] [--loop] [--rate R] [--volume LEVEL]
//   play_movie --write-test-clip OUT.mpg
//
// Without an area the movie covers the window (slot 0); with one it plays
// in slot 1 over a chequered stand-in for the game picture. Closing the
// window ends it. --write-test-clip makes a short clip of colour bars and a
// tone to try it on.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/movie/movie_player.h"
#include "platform/clock.h"
#include "platform/display.h"
#include "platform/fake/movie_clip.h"
#include "platform/movie.h"
#include "platform/sound.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: play_movie FILE [LEFT TOP WIDTH HEIGHT] [--loop] [--rate R] [--volume LEVEL]\n"
               "       play_movie --write-test-clip OUT.mpg\n");
  return 2;
}

int WriteClip(const char* path) {
  plat::fake::TestClip clip;
  clip.width = 320;
  clip.height = 240;
  clip.colours = plat::fake::ColourRun(
      {0xE02020, 0x20C020, 0x2020E0, 0xE0E020, 0x20E0E0, 0xE020E0, 0xA0A0A0, 0x202020}, 25);
  std::string error;
  if (!plat::fake::WriteTestClip(path, clip, &error)) {
    std::fprintf(stderr, "play_movie: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

bool ParseInt(const char* s, int32_t* out) {
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  if (!*s || *end) return false;
  *out = int32_t(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-test-clip") == 0) return WriteClip(argv[2]);
  if (argc < 2) return Usage();

  const char* file = nullptr;
  std::vector<int32_t> numbers;
  bool loop = false;
  double rate = 1.0;
  int32_t volume = 0;
  for (int i = 1; i < argc; ++i) {
    int32_t n;
    if (std::strcmp(argv[i], "--loop") == 0) {
      loop = true;
    } else if (std::strcmp(argv[i], "--rate") == 0 && i + 1 < argc) {
      rate = std::atof(argv[++i]);
    } else if (std::strcmp(argv[i], "--volume") == 0 && i + 1 < argc && ParseInt(argv[i + 1], &n)) {
      volume = n;
      ++i;
    } else if (!file) {
      file = argv[i];
    } else if (ParseInt(argv[i], &n)) {
      numbers.push_back(n);
    } else {
      return Usage();
    }
  }
  if (!file || (numbers.size() != 0 && numbers.size() != 4)) return Usage();

  plat::Window* window = plat::OpenWindow("play_movie");
  if (!window) {
    std::fprintf(stderr, "play_movie: no window\n");
    return 1;
  }
  const plat::PictureView view = plat::WindowPicture();
  // A chequered stand-in for the game picture, so an area shows its edges.
  std::vector<uint32_t> game(size_t(view.width) * size_t(view.height));
  for (int y = 0; y < view.height; ++y) {
    for (int x = 0; x < view.width; ++x) {
      game[size_t(y) * size_t(view.width) + size_t(x)] = ((x / 32 + y / 32) & 1) ? 0x404040 : 0x606060;
    }
  }

  // Drawn once, as the game would; the movie reaches the screen over it
  // through the present overlay.
  plat::Dc* dc = plat::GetDc(window);
  const plat::DcPixels pixels = plat::PixelsOf(dc);
  if (pixels.bits) {
    std::copy(game.begin(), game.end(), reinterpret_cast<uint32_t*>(pixels.bits));
    plat::NotifyDrawn(dc, plat::PixelRect{0, 0, view.width, view.height});
  }
  plat::ReleaseDc(window, dc);

  int result = 0;
  {
    MoviePlayer player;
    if (player.Init(window) != 0) {
      std::fprintf(stderr, "play_movie: the movie service did not start\n");
      plat::CloseWindow();
      return 1;
    }
    const int slot = numbers.empty() ? 0 : 1;
    player.SetLoop(loop ? 1 : 0);
    int32_t r;
    if (numbers.empty()) {
      r = player.Play(file, 0);
    } else {
      r = player.PlayInRect(file, MovieArea{numbers[0], numbers[1], numbers[2], numbers[3]}, slot);
    }
    if (r != 0) {
      std::fprintf(stderr, "play_movie: %s: error 0x%08X\n", file, unsigned(r));
      result = 1;
    } else {
      if (rate != 1.0) player.SetRate(rate, slot);
      if (volume != 0 && !player.SetVolume(volume, -1)) {
        std::fprintf(stderr, "play_movie: volume %d refused\n", int(volume));
      }
      const uint32_t start = plat::TimeMs();
      while (player.PollEvents() != 0 && plat::ShowWindowFor(10)) {
      }
      std::printf("played %u ms\n", unsigned(plat::TimeMs() - start));
    }
    player.Shutdown(1);
  }
  plat::ShutdownMovies();
  plat::ShutdownSound();
  plat::CloseWindow();
  return result;
}
