// The runtime may include the engine.
#include "engine/core/reaches_up.h"
#include <SDL.h>
