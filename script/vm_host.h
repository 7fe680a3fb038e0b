// What the virtual machine asks of the rest of the game: the message and
// choice windows, voices, the speakers' animations and the debug flag
// window. The program's host calls the real objects; the defaults do
// nothing, for a machine that runs without a game around it.
#pragma once
#include <cstdint>

#include "engine/core/string.h"
#include "engine/graphics/rect.h"

class Canvas;
class Surface;
struct EffectParams;

class VmHost {
 public:
  virtual ~VmHost() = default;
  // The animation overlay.
  virtual void StopCursor() {}
  virtual void StopKuti() {}
  virtual void ClearFullAnime() {}
  // The eye blink of character layer n (-1: every layer).
  virtual void StartMepachi(int layer, const char* name, Surface* picture, int x) {}
  virtual void StopMepachi(int layer) {}
  // The environment effect (rain, snow, petals) and the message window's
  // colour set.
  virtual void StartEnvEffect(int type) {}
  virtual void StopEnvEffect() {}
  // Starts the effect once the game screen shows itself whole again.
  virtual void StartEnvEffectWhenShown(int type) {}
  // The particles run out; none are made.
  virtual void StopEnvEffectNoCreate() {}
  virtual void LoadEnvAlpha(const char* name) {}
  virtual void SetColorIndex(int n) {}
  // The message window's font: its size (then the description is made
  // again), the face of the description, one more face in its list.
  virtual void SetFontSize(int size) {}
  virtual void SetFaceName(const char* name) {}
  virtual void AddFaceName(const char* name) {}
  // The eye blinks' timing.
  virtual void SetMepachiTime(int32_t base, int32_t range, int32_t third) {}
  // The transition engine; null rectangles take its defaults.
  virtual void StartTransition(Surface* picture, int effect, const EffectParams* params,
                               const Rect* rect, const Rect* destination) {}
  // The message window. name_out, when given, receives the speaker's name
  // as the window shows it.
  virtual void AddMessage(const char* voice, const char* name, const char* text,
                          String* name_out) {}
  virtual void ShowBacklogEntry(int index) {}
  virtual void DrawFrame(Canvas* target) {}
  // 1 while more text remains to draw.
  virtual int DrawText(Canvas* target, int entry, int backlog) { return 0; }
  virtual void DrawSubmenu(Canvas* target) {}
  // The choice window.
  virtual void OpenChoice(Canvas* background, const Rect* rect, int count) {}
  virtual void SetChoiceLine(int i, const char* text) {}
  // Voices and the speaker's mouth.
  virtual void PlayVoice(const char* name) {}
  virtual void StopVoice() {}
  virtual void StartSpeakerAnime(const char* name) {}
  // The debug flag window: a flag written in a debug run mode (tag 0x3E
  // local, 0x3F global), and both pages filled again (the local one only
  // when local is 1).
  virtual void OnFlagChanged(uint8_t tag, int n) {}
  virtual void RefreshFlagWindow(int local) {}
};
