// Chooses the backend that makes movie graphs.
#include "platform/movie.h"

namespace plat {

namespace {
MovieBackend* g_backend = nullptr;

MovieBackend& Backend() { return g_backend ? *g_backend : FfmpegMovieBackend(); }
}  // namespace

MovieResult BeginMovies() { return Backend().Begin(); }
void EndMovies() { Backend().End(); }

MovieResult CreateMovieGraph(std::unique_ptr<MovieGraph>* out) {
  if (!out) return kMovieEPointer;
  out->reset();
  return Backend().CreateGraph(out);
}

void SetMovieBackend(MovieBackend* backend) { g_backend = backend; }

}  // namespace plat
