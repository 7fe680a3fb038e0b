/*
 * Copies a rectangle of the picture to the same place on the screen surface and presents it; the
 * effect number and rule are ignored, and destination only changes what is presented.
 */
#include "screens/pending_effects.h"

#include "engine/graphics/canvas.h"
#include "engine/graphics/display_device.h"
#include "runtime/game_app.h"

void TransitionEffect::Start(Surface* picture, int, const EffectParams*, const Rect* rect,
                             const Rect* destination) {
  Canvas* screen = app_.ScreenSurface();
  DisplayDevice* device = app_.Device();
  if (!picture || !screen || !device) return;
  const Rect r = rect ? *rect : Rect{0, 40, 1024, 768};
  (void)screen->Blt(r.left, r.top, picture, &r);
  (void)device->Present(destination ? destination : &r);
}
