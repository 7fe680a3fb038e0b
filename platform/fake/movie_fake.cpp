/*
 * Counts set-ups and graph creations, and fails the ones a test picks.
 */
#include "platform/fake/movie_fake.h"

namespace plat::fake {

MovieResult FakeMovies::Begin() {
  if (MovieFailed(begin_result)) return begin_result;
  ++begins;
  return kMovieOk;
}

void FakeMovies::End() { ++ends; }

MovieResult FakeMovies::CreateGraph(std::unique_ptr<MovieGraph>* out) {
  if (!out) return kMovieEPointer;
  out->reset();
  // Failed creations count too: with fail_graph_at = 1, only the second call fails.
  const int index = graphs_created++;
  if (index == fail_graph_at) return graph_result;
  return CreateFfmpegGraph(out, true);
}

}  // namespace plat::fake
