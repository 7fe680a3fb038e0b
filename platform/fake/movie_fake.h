// Movie backend for tests: FFmpeg graphs that wait for their decoder, so
// what a movie shows and plays depends only on the virtual clock; counts the
// service's set-ups and can make them fail.
#pragma once
#include <memory>

#include "platform/movie.h"

namespace plat::fake {

class FakeMovies : public MovieBackend {
 public:
  MovieResult Begin() override;
  void End() override;
  MovieResult CreateGraph(std::unique_ptr<MovieGraph>* out) override;

  // Failure injection.
  MovieResult begin_result = kMovieOk;
  int fail_graph_at = -1;  // this creation (0 the first) fails
  MovieResult graph_result = kMovieEOutOfMemory;

  // What happened.
  int begins = 0;  // successful ones
  int ends = 0;
  int graphs_created = 0;
};

}  // namespace plat::fake
