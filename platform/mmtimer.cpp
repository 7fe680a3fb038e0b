// The message-post hook and the choice of timer service.
#include "platform/mmtimer.h"

#include <atomic>

namespace plat {

MultimediaTimerService& ThreadTimers();  // sdl/mmtimer_thread.cpp

namespace {
// Atomic because timer threads may post while another thread changes the hook.
std::atomic<PostMessageHook> g_post{nullptr};
std::atomic<MultimediaTimerService*> g_timers{nullptr};
}  // namespace

void SetPostMessageHook(PostMessageHook hook) { g_post.store(hook); }

bool PostWindowMessage(void* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  // Loaded once, so the null test and the call use the same hook even if it is replaced in
  // between.
  PostMessageHook hook = g_post.load();
  return hook ? hook(window, message, wparam, lparam) : false;
}

MultimediaTimerService& MultimediaTimers() {
  // The same single load keeps the test and the dereference consistent.
  MultimediaTimerService* s = g_timers.load();
  return s ? *s : ThreadTimers();
}

void SetMultimediaTimers(MultimediaTimerService* service) { g_timers.store(service); }

}  // namespace plat
