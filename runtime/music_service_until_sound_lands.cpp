// Stands in until the sound front end brings its own.
#include "runtime/game_app.h"

void GameApp::ServiceMusic() { sound_manager_.Update(music_handle_); }
