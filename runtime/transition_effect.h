// Transitions: a finished picture brought onto the screen surface step by
// step, each step presented, the whole effect inside the caller's frame.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/graphics/rect.h"
#include "runtime/effect_params.h"

class Canvas;
class DisplayDevice;
class GameApp;
class Surface;
class SystemData;

// The families of the dispatch; each number maps to one with a variant.
enum class TransitionKind : uint8_t {
  kDefaultCopy,
  kCopyWithSubmenu,  // 0
  kCopy,             // 2
  kPatternDissolve,  // 10..12
  kCrossFade,        // 20..24
  kOverlay,          // 25..27
  kBlurFade,         // 30
  kBlurDissolve,     // 31
  kSpinFade,         // 33..36
  kLineBlind,        // 40, 41
  kRandomBlocks,     // 42
  kInterlacedStrips, // 43
  kSplitDoor,        // 44
  kFiveBandDoors,    // 45
  kDiagonalWipe,     // 46
  kSoftWipeDown,     // 47
  kSoftWipeRight,    // 48
  kStripWipe,        // 49
  kRulePicture,      // 50
  kMosaic,           // 60, 61
  kShake,            // 70
  kWhiteFlash,       // 71
  kColourFlash,      // 72
  kSoftStrips,       // 80..83
  kPush,             // 84..87
  kCount,
};

struct TransitionEntry {
  TransitionKind kind;
  int variant;  // index into the family's own table
};

constexpr int kTransitionCount = 88;  // numbers 0..87; others copy

class TransitionEffect {
 public:
  TransitionEffect(GameApp& app, SystemData& system_data);
  virtual ~TransitionEffect();
  TransitionEffect(const TransitionEffect&) = delete;
  TransitionEffect& operator=(const TransitionEffect&) = delete;

  // Makes the work canvas on the application's display device.
  void Init();
  // A null picture does nothing. A null rectangle is (0, 40)-(1024, 768); a
  // rectangle without a destination is its own destination.
  void Start(Surface* picture, int effect, const EffectParams* rule, const Rect* rect,
             const Rect* destination);
  // 0 without a picture, else 1. (x, y) is where the rectangle lands; the
  // destination is what the plain copies present (the rectangle if null).
  int Run(int x, int y, const EffectParams* rule, const Rect* destination);
  void StartClock();
  // Services the music, sleeps until the next frame time, services again.
  // A late frame doesn't catch up.
  void WaitFrame();

  // The number's family; numbers outside 0..87 copy.
  static TransitionEntry Dispatch(int effect);
  // The number an effect level plays; nullopt: nothing at all.
  static std::optional<int> ForLevel(int level, int effect);

  Surface* Picture() const { return picture_; }
  Canvas* WorkCanvas() const { return work_; }
  const Rect& EffectRect() const { return rect_; }
  int EffectNumber() const { return effect_; }
  int FrameInterval() const { return interval_; }
  uint32_t StartTime() const { return start_time_; }
  uint32_t NextFrameTime() const { return next_frame_time_; }
  int Busy() const { return busy_; }

 protected:
  // The refill of the streamed music during long effects.
  virtual void ServiceMusic();

 private:
  using Handler = void (TransitionEffect::*)(int variant);
  static const Handler kHandlers[];

  Canvas* ScreenCanvas() const;
  DisplayDevice* Device() const;
  bool FullColour() const;
  void Present();
  void PresentRect(const Rect& r);
  void PresentDestination();
  // The screen's rectangle copied into canvas at (x, y).
  void Snapshot(Canvas* canvas);
  Canvas* MakeTemporary();
  // The whole 1024 x 768 screen copied into canvas at (0, 0).
  void SaveScreen(Canvas* canvas);
  void DestroyTemporary(Canvas* canvas);
  // The picture's rectangle at (x, y), presented, work canvas released.
  void FinishCopy();
  void FinalCopy();
  // Pixel paths address whole 1024 x 768 pictures.
  static bool HasScreenPixels(Surface* surface);

  void DefaultCopy(int);
  void CopyWithSubmenu(int);
  void CopyOnly(int);
  void PatternDissolve(int variant);
  void CrossFade(int variant);
  void Overlay(int variant);
  void BlurFade(int);
  void BlurDissolve(int);
  void SpinFade(int variant);
  void LineBlind(int variant);
  void RandomBlocks(int);
  void InterlacedStrips(int);
  void SplitDoor(int);
  void FiveBandDoors(int);
  void DiagonalWipe(int);
  bool SoftWipeReady();
  void SoftWipeDone();
  template <class F>
  void DiagonalWipeSteps(uint32_t t0);
  template <class F>
  void SoftWipeSteps(bool rows);
  void SoftWipeDown(int);
  void SoftWipeRight(int);
  void StripWipe(int);
  void RulePicture(int);
  void RuleSteps32(Canvas* old);
  void RuleSteps16();
  void Mosaic(int variant);
  void Shake(int);
  void WhiteFlash(int);
  void ColourFlash(int);
  void SoftStrips(int variant);
  void Push(int variant);

  GameApp& app_;
  SystemData& system_data_;
  Surface* picture_ = nullptr;
  Canvas* work_ = nullptr;
  DisplayDevice* work_device_ = nullptr;  // the device that made the work canvas
  Rect rect_{};
  int effect_ = 0;
  uint32_t start_time_ = 0;
  uint32_t next_frame_time_ = 0;
  int interval_ = 100;
  int busy_ = 0;

  // The run in progress.
  int x_ = 0;
  int y_ = 0;
  bool has_destination_ = false;
  Rect destination_{};
  EffectParams params_{};
};
