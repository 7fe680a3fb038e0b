/*
 * Layers the message and then the submenu onto the captured picture before the transition starts,
 * so they appear together with it.
 */
#include "screens/return_to_game.h"

#include "engine/graphics/canvas.h"
#include "engine/graphics/rect.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/message_window.h"
#include "runtime/transition_effect.h"

namespace {
constexpr int kFadeEffect = 20;
constexpr int kMaxTextSteps = 10000;  // a message ends long before
}  // namespace

void ShowGameScreenAgain(GameApp& app, MessageWindow& message, ChoiceWindow& choice,
                         TransitionEffect& transition) {
  Canvas* picture = app.CaptureGameScreen();
  if (!picture) return;
  if (choice.IsOpen()) {
    message.DrawFrame(picture);
    // DrawText runs until it stops returning 1, which puts the whole text up at once; the step
    // limit keeps the loop from hanging.
    for (int i = 0; i < kMaxTextSteps && message.DrawText(picture, 0, 0) == 1; ++i) {
    }
  }
  message.DrawSubmenu(picture);
  const Rect all{0, 0, kClientWidth, kClientHeight};
  transition.Start(picture, kFadeEffect, nullptr, &all, &all);
}
