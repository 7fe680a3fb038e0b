// An engine header that reaches up into the runtime.
#pragma once
#include "runtime/game_app.h"
