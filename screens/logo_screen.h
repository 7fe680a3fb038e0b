// Screen 0: the logo, then the warning, each for its own time counted from
// the start of its transition; then the title menu. No input skips them.
#pragma once
#include <cstdint>

#include "screens/screen_base.h"

class LogoScreen : public ScreenBase {
 public:
  static constexpr uint32_t kLogoMs = 3000;
  static constexpr uint32_t kWarningMs = 6000;
  static constexpr int kShowEffect = 21;

  explicit LogoScreen(const ScreenContext& context);
  ~LogoScreen() override;

  void Reset() override {
    phase_ = 0;
    step_ = 0;
  }
  void ReleaseImages() override;
  int Update() override;

  int Phase() const { return phase_; }
  int Step() const { return step_; }

 private:
  void ShowNext();
  void Show(Canvas* picture);

  TransitionEffect& transition_;
  uint32_t deadline_ = 0;
  int step_ = 0;  // 0 before the logo, 1 logo shown, 2 warning shown
  Canvas* logo_ = nullptr;
  Canvas* warning_ = nullptr;
};
