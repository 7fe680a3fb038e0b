// Sound output through SDL audio: the audio thread pulls the mix.
#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/sound.h"
#include "platform/sound_mixer.h"

namespace plat {

namespace {

// One open SDL output; it stays registered until it is closed, so that
// ShutdownSound can close whatever is still open.
struct Output {
  SDL_AudioDeviceID id = 0;
  std::shared_ptr<mixer::Core> core;
};

std::mutex g_outputs_mutex;
std::vector<Output*> g_outputs;

void AudioCallback(void* user, Uint8* stream, int len) {
  auto* core = static_cast<mixer::Core*>(user);
  const uint32_t frames = static_cast<uint32_t>(len) / (2 * sizeof(int16_t));
  std::lock_guard<std::mutex> g(core->mutex);
  core->Render(reinterpret_cast<int16_t*>(stream), frames);
}

// Closes the output once; the caller holds g_outputs_mutex.
void CloseLocked(Output* out) {
  auto it = std::find(g_outputs.begin(), g_outputs.end(), out);
  if (it == g_outputs.end()) return;
  g_outputs.erase(it);
  SDL_CloseAudioDevice(out->id);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

class SdlBackend : public SoundBackend {
 public:
  SoundResult CreateDevice(std::unique_ptr<SoundDevice>* out) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      std::fprintf(stderr, "sound: SDL audio unavailable: %s\n", SDL_GetError());
      return kDsErrNoDriver;
    }
    auto output = std::make_shared<Output>();
    output->core = std::make_shared<mixer::Core>();
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(kMixRate);
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(kMixChannels);
    want.samples = 1024;
    want.callback = AudioCallback;
    want.userdata = output->core.get();
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware takes.
    output->id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (output->id == 0) {
      std::fprintf(stderr, "sound: cannot open the audio device: %s\n", SDL_GetError());
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return kDsErrNoDriver;
    }
    {
      std::lock_guard<std::mutex> g(g_outputs_mutex);
      g_outputs.push_back(output.get());
    }
    SDL_PauseAudioDevice(output->id, 0);
    *out = mixer::MakeDevice(output->core, [output] {
      std::lock_guard<std::mutex> g(g_outputs_mutex);
      CloseLocked(output.get());
    });
    return kDsOk;
  }
};

}  // namespace

SoundBackend& SdlSoundBackend() {
  static SdlBackend backend;
  return backend;
}

void ShutdownSound() {
  std::lock_guard<std::mutex> g(g_outputs_mutex);
  while (!g_outputs.empty()) CloseLocked(g_outputs.back());
}

}  // namespace plat
