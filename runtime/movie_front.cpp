// The movie front end: movies from the movie folder or the data disc, over
// the client area or in a rectangle, at the music volume; the cut movie is
// kept in the live game so that a loaded game can show it again.
#include <cstring>
#include <string>

#include "platform/movie.h"
#include "runtime/game_app.h"
#include "runtime/save_slots.h"
#include "runtime/system_data.h"

namespace {

constexpr const char* kMovieFolderName = "movie/";
constexpr const char* kDiscMovieFolder = "setup/movie/";
// Global flag 10 keeps cut movies from playing.
constexpr int kNoCutMoviesFlag = 10;

// Alternates with every pause toggle and is never reset: it carries over
// from one movie to the next.
int g_pause_parity = 0;

std::string Text(const String& s) { return s.Data() ? s.Data() : ""; }

}  // namespace

int GameApp::MoviePauseParity() { return g_pause_parity; }

void GameApp::InitMovie() { movie_player_.Init(window_); }

int32_t GameApp::StartMovie(const char* file, const MovieArea* area, int slot, bool loop) {
  auto attempt = [&](const std::string& path) {
    if (!area) return movie_player_.Play(path.c_str(), 0);
    if (loop) movie_player_.SetLoop(1);
    return movie_player_.PlayInRect(path.c_str(), *area, slot);
  };
  int32_t result = attempt(Text(program_folder_) + kMovieFolderName + file);
  if (plat::MovieFailed(result)) {
    String root;
    if (FindDiscDrive(&root)) result = attempt(Text(root) + kDiscMovieFolder + file);
  }
  // Movies follow the music volume alone: no master volume, no mute.
  const int volume = system_ ? system_->musicVolume : 100;
  movie_player_.SetVolume(volume == 0 ? -9999 : volume * 50 - 5000, -1);
  return plat::MovieFailed(result) ? result : 0;
}

int32_t GameApp::PlayMovie(const char* file, const MovieArea* area, int slot) {
  if (!IsPictureName(file)) return plat::kMovieEInvalidArg;
  return StartMovie(file, area, slot, false);
}

int32_t GameApp::PlayCutMovie(const char* file, const MovieArea* area, int slot) {
  // A refused name is not kept either: it would come back with the save.
  if (!IsPictureName(file)) return plat::kMovieEInvalidArg;
  int32_t result = 0;
  if (!system_ || system_->globalFlags[kNoCutMoviesFlag] == 0) {
    result = StartMovie(file, area, slot, true);
  }
  if (live_) {
    std::strncpy(live_->movieName, file, sizeof live_->movieName - 1);
    live_->movieName[sizeof live_->movieName - 1] = '\0';
    const MovieArea whole{0, 0, kClientWidth, kClientHeight};
    const MovieArea& kept = area ? *area : whole;
    live_->movieRect[0] = kept.left;
    live_->movieRect[1] = kept.top;
    live_->movieRect[2] = kept.width;
    live_->movieRect[3] = kept.height;
  }
  return result;
}

int GameApp::PollMovie() { return movie_player_.PollEvents(); }

void GameApp::SetMovieRate(int slot, int value) { movie_player_.SetRate(value * 0.1, slot); }

void GameApp::ToggleMoviePause() {
  if (g_pause_parity == 0) {
    movie_player_.Pause(0);
  } else {
    movie_player_.Run(0);
  }
  g_pause_parity = (g_pause_parity + 1) % 2;
}

void GameApp::StopMovies(int slot) {
  if (slot != -1) {
    movie_player_.Stop(slot);
    return;
  }
  for (int i = 0; i < MoviePlayer::kSlotCount; ++i) movie_player_.Stop(i);
}

void GameApp::CloseMovie(int /*unused*/) {
  if (live_) live_->movieName[0] = '\0';
  movie_player_.Shutdown(1);
}
