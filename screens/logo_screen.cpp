/*
 * Update drives a small state machine: the first call blanks the screen, loads both pictures and
 * shows the logo, later calls let ShowNext advance, and the last phase switches to the title and
 * frees the pictures. ShowNext compares the clock with the current picture's deadline and moves
 * step_ on, so one call shows at most one picture.
 */
#include "screens/logo_screen.h"

#include "engine/graphics/canvas.h"
#include "platform/clock.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/transition_effect.h"

namespace {

constexpr Rect kWhole{0, 0, kClientWidth, kClientHeight};

}  // namespace

LogoScreen::LogoScreen(const ScreenContext& context)
    : ScreenBase(context), transition_(context.transition) {}

LogoScreen::~LogoScreen() { ReleaseImages(); }

void LogoScreen::ReleaseImages() {
  FreeSurface(logo_);
  FreeSurface(warning_);
}

int LogoScreen::Update() {
  switch (phase_) {
    case 0:
      ReleaseImages();
      if (Canvas* screen = app_.ScreenSurface()) (void)screen->FillRect(0, nullptr);
      PresentScreen();
      if (EnsureCanvas(logo_)) app_.LoadImage(logo_, "plogo");
      if (EnsureCanvas(warning_)) app_.LoadImage(warning_, "pwarn");
      step_ = 0;
      deadline_ = 0;
      phase_ = 1;
      ShowNext();
      break;
    case 1:
      ShowNext();
      break;
    default:
      app_.SetScreen(kScreenTitle);
      ReleaseImages();
      break;
  }
  return 0;
}

void LogoScreen::ShowNext() {
  // Input is read and dropped: nothing skips the logo.
  input_.Poll();
  const uint32_t now = plat::TimeMs();
  // With step_ at 0 no deadline has been set, so the first call shows the logo at once.
  if (step_ > 0 && !plat::DeadlinePassed(deadline_, now)) return;
  switch (step_) {
    case 0:
      // Taken before the transition, so its time is inside the picture's.
      deadline_ = now + kLogoMs;
      Show(logo_);
      step_ = 1;
      break;
    case 1:
      deadline_ = now + kWarningMs;
      Show(warning_);
      step_ = 2;
      break;
    default:
      // The screen change waits for the next Update.
      phase_ = 2;
      break;
  }
}

void LogoScreen::Show(Canvas* picture) {
  transition_.Start(picture, kShowEffect, nullptr, &kWhole, nullptr);
}
