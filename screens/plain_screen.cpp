/*
 * Fills the screen with one colour in phase 0, then waits in phase 1 for the key or click that
 * leads to the title.
 */
#include "screens/plain_screen.h"

#include "engine/graphics/canvas.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"

PlainScreen::PlainScreen(const ScreenContext& context, uint32_t colour)
    : ScreenBase(context), colour_(colour) {}

int PlainScreen::Update() {
  if (phase_ == 0) {
    if (Canvas* screen = app_.ScreenSurface()) (void)screen->FillRect(colour_, nullptr);
    PresentScreen();
    input_.DisableAllHitAreas();
    input_.SetMaskOn(0);
    input_.ClearKey();
    phase_ = 1;
    return 0;
  }
  input_.Poll();
  plat::Window* window = app_.GetWindow();
  if (input_.HasMouseMoved(window)) return 0;
  const int key = input_.GetKey();
  // Drags and the display keys are used up here, as mouse movement is above, so none of them
  // leaves the screen.
  if (key == kInputNone || key == kInputDrag || HandleDisplayKey(key)) return 0;
  // Back where every way in starts from.
  phase_ = 0;
  input_.ClearKey();
  app_.SetScreen(kScreenTitle);
  return 0;
}
