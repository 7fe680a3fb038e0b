// Chooses the backend that makes sound devices.
#include "platform/sound.h"

#include <atomic>

namespace plat {

SoundBackend& SdlSoundBackend();  // sdl/sound_sdl.cpp

namespace {
std::atomic<SoundBackend*> g_backend{nullptr};
}  // namespace

SoundResult CreateSoundDevice(std::unique_ptr<SoundDevice>* out) {
  if (!out) return kDsErrInvalidParam;
  out->reset();
  SoundBackend* backend = g_backend.load();
  return (backend ? *backend : SdlSoundBackend()).CreateDevice(out);
}

void SetSoundBackend(SoundBackend* backend) { g_backend.store(backend); }

}  // namespace plat
