// Stands in for the voice front end until the sound front ends arrive.
#include "runtime/game_app.h"

int GameApp::PlayVoice(const char* name, int loop) { return 0; }
