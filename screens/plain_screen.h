// Screens 4, 5 and 8, which the title menu, the game screen's title dialog
// in a replay and the scenario select: a plain picture of their own that a
// click or key leaves for the title menu, so the player is never stuck.
#pragma once
#include <cstdint>

#include "screens/screen_base.h"

class PlainScreen : public ScreenBase {
 public:
  PlainScreen(const ScreenContext& context, uint32_t colour);

  void Reset() override { ResetPhase(); }
  int Update() override;

  int Phase() const { return phase_; }
  uint32_t Colour() const { return colour_; }

 private:
  uint32_t colour_;
};
