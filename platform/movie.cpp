// The movie service core: the backend that makes graphs, and the registered
// video windows drawn over the window picture at every present.
#include "platform/movie.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/window.h"

namespace plat {

namespace {
MovieBackend* g_backend = nullptr;

MovieBackend& Backend() { return g_backend ? *g_backend : FfmpegMovieBackend(); }

// In window order, the top one last. Main thread only.
std::vector<MovieVideoWindow*> g_windows;

// The window picture with the movies drawn over it, handed to the display
// in its stead; the window picture itself keeps the game's drawing.
std::vector<uint32_t> g_shown;

const uint32_t* OverlayMovies(const uint32_t* picture, int width, int height, const PixelRect& r) {
  if (!picture || width <= 0 || height <= 0 || !MoviesVisible()) return picture;
  const size_t size = size_t(width) * size_t(height);
  try {
    if (g_shown.size() != size) g_shown.assign(size, 0);
  } catch (const std::bad_alloc&) {
    g_shown.clear();
    return picture;  // the game picture alone rather than nothing
  }
  // r comes clipped to the picture; only it is read by the display.
  for (int y = r.top; y < r.bottom; ++y) {
    const size_t at = size_t(y) * size_t(width) + size_t(r.left);
    std::memcpy(g_shown.data() + at, picture + at, size_t(r.right - r.left) * 4);
  }
  CompositeMovies(g_shown.data(), width, height, r);
  return g_shown.data();
}

}  // namespace

MovieResult BeginMovies() { return Backend().Begin(); }
void EndMovies() { Backend().End(); }

MovieResult CreateMovieGraph(std::unique_ptr<MovieGraph>* out) {
  if (!out) return kMovieEPointer;
  out->reset();
  return Backend().CreateGraph(out);
}

void SetMovieBackend(MovieBackend* backend) { g_backend = backend; }

void RegisterMovieWindow(MovieVideoWindow* window) {
  if (!window) return;
  g_windows.push_back(window);
  SetPresentOverlay(OverlayMovies);
  SetCursorHider(MovieHidesCursorAt);
}

void UnregisterMovieWindow(MovieVideoWindow* window) {
  g_windows.erase(std::remove(g_windows.begin(), g_windows.end(), window), g_windows.end());
  if (g_windows.empty()) {
    SetPresentOverlay(nullptr);
    SetCursorHider(nullptr);
  }
}

void RaiseMovieWindow(MovieVideoWindow* window) {
  const auto it = std::find(g_windows.begin(), g_windows.end(), window);
  if (it != g_windows.end()) std::rotate(it, it + 1, g_windows.end());
}

void CompositeMovies(uint32_t* picture, int width, int height, const PixelRect& r) {
  if (!picture || width <= 0 || height <= 0) return;
  // A copy: drawing brings graphs up to their clock, which must not reorder
  // what is being walked.
  const std::vector<MovieVideoWindow*> order(g_windows);
  for (MovieVideoWindow* w : order) w->Composite(picture, width, height, r);
}

bool MoviesVisible() {
  return std::any_of(g_windows.begin(), g_windows.end(),
                     [](const MovieVideoWindow* w) { return w->Shown(); });
}

bool MovieHidesCursorAt(int x, int y) {
  return std::any_of(g_windows.begin(), g_windows.end(),
                     [&](const MovieVideoWindow* w) { return w->HidesCursorAt(x, y); });
}

void ShutdownMovies() {
  for (MovieVideoWindow* w : g_windows) w->Close();
  std::vector<uint32_t>().swap(g_shown);
}

}  // namespace plat
