// Plays a WAVE or Ogg Vorbis file (bare or ".eog") through the real audio
// device, for a listening check of the mixer, the decoders and the stream.
//
//   play_sound [--once | --loop | --stream | --stream-loop] [--seconds N]
//              [--volume L] [--frequency HZ] [--pan P] [--fade S] FILE
//
// --once (default) and --loop play the sound from memory; --stream and
// --stream-loop read it piece by piece as the game plays music, refilled on
// every timer message. Loops run for --seconds (default 10), then fade out
// over --fade seconds (streams) or stop.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/sound/sound_manager.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/mmtimer.h"
#include "platform/sound.h"

namespace {

std::atomic<bool> g_quit{false};
std::mutex g_mutex;
std::condition_variable g_wake;
int g_pending = 0;
int g_window;  // stands for the main window

// The window service's part: the timer's message reaches the main loop.
bool PostToMainLoop(void* window, uint32_t message, uintptr_t, intptr_t) {
  if (window != &g_window || message != kMusicTimerMessage) return false;
  {
    std::lock_guard<std::mutex> g(g_mutex);
    ++g_pending;
  }
  g_wake.notify_one();
  return true;
}

// Waits for the next timer message (or a short while); false on Ctrl-C.
bool WaitForTick() {
  std::unique_lock<std::mutex> lock(g_mutex);
  g_wake.wait_for(lock, std::chrono::milliseconds(200), [] { return g_pending > 0 || g_quit; });
  g_pending = 0;
  return !g_quit;
}

void OnSignal(int) {
  g_quit = true;
  g_wake.notify_one();
}

// A bare Ogg stream (no wrapper) starts with its first page.
bool IsBareOgg(const char* file) {
  FILE* f = std::fopen(file, "rb");
  if (!f) return false;
  char magic[4] = {};
  const bool bare = std::fread(magic, 1, 4, f) == 4 && std::memcmp(magic, "OggS", 4) == 0;
  std::fclose(f);
  return bare;
}

int Usage() {
  std::fprintf(stderr,
               "usage: play_sound [--once|--loop|--stream|--stream-loop] [--seconds N]\n"
               "                  [--volume L] [--frequency HZ] [--pan P] [--fade S] FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "--once";
  int seconds = 10;
  int fade = 3;
  int volume = 0;
  int frequency = 0;
  int pan = 0;
  const char* file = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](int* out) {
      if (i + 1 >= argc) return false;
      *out = std::atoi(argv[++i]);
      return true;
    };
    if (a == "--once" || a == "--loop" || a == "--stream" || a == "--stream-loop") {
      mode = a;
    } else if (a == "--seconds") {
      if (!value(&seconds)) return Usage();
    } else if (a == "--volume") {
      if (!value(&volume)) return Usage();
    } else if (a == "--frequency") {
      if (!value(&frequency)) return Usage();
    } else if (a == "--pan") {
      if (!value(&pan)) return Usage();
    } else if (a == "--fade") {
      if (!value(&fade)) return Usage();
    } else if (!a.empty() && a[0] != '-' && !file) {
      file = argv[i];
    } else {
      return Usage();
    }
  }
  if (!file) return Usage();
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  plat::SetPostMessageHook(&PostToMainLoop);

  // The engine takes Shift_JIS paths.
  const std::string path = plat::ToCp932(file);
  int status = 0;
  {
    SoundManager manager;
    const plat::SoundResult r =
        manager.Init(&g_window, "", 0, 100, plat::kCoopPriority, 2, 44100, 16);
    if (plat::SoundFailed(r)) {
      std::fprintf(stderr, "play_sound: no sound device (0x%08X)\n", static_cast<unsigned>(r));
      plat::ShutdownSound();
      return 1;
    }
    const bool stream = mode == "--stream" || mode == "--stream-loop";
    const bool loop = mode == "--loop" || mode == "--stream-loop";
    SoundHandle handle = 0;
    if (stream) {
      handle = manager.CreateVoice(manager.NewStream(path.c_str()));
    } else if (manager.Load(0x10000, path.c_str()) == 1) {
      handle = 0x10000;
    }
    if ((handle & 0xFFFF) == 0xFFFF || handle == 0) {
      std::fprintf(stderr, "play_sound: %s is no playable WAVE or Ogg Vorbis file\n", file);
      status = 1;
    } else {
      std::printf("%s: %d ms, %s%s\n", file, manager.GetLengthMs(handle),
                  stream ? "streamed" : "in memory", loop ? ", looping" : "");
      if (!stream && IsBareOgg(file)) {
        std::printf("note: a bare Ogg stream loads its length but no samples into memory"
                    " (silence); use --stream to hear it\n");
      }
      manager.SetVolume(handle, volume);
      manager.SetPan(handle, pan);
      if (loop) {
        manager.PlayLoop(handle, 0);
      } else {
        manager.Play(handle);
      }
      if (frequency > 0) manager.SetFrequency(handle, frequency);
      const uint32_t start = plat::TimeMs();
      bool fading = false;
      while (manager.IsPlaying(handle)) {
        if (stream) {
          if (!WaitForTick()) break;
          manager.Update(handle);
        } else {
          plat::SleepMs(20);
          if (g_quit) break;
        }
        if (loop && !fading &&
            plat::DeadlinePassed(start + static_cast<uint32_t>(seconds) * 1000, plat::TimeMs())) {
          if (!stream) break;
          manager.FadeOut(handle, fade);
          fading = true;
        }
      }
      manager.Stop(handle);
    }
    manager.Shutdown();
  }
  plat::SetPostMessageHook(nullptr);
  plat::ShutdownSound();
  return status;
}
