// The machine's host in the game: the real message and choice windows,
// voices, the overlay and the debug flag window.
#pragma once
#include "script/vm_host.h"

class ProgramVmHost : public VmHost {
 public:
  void StopCursor() override;
  void StopKuti() override;
  void ClearFullAnime() override;
  void StartMepachi(int layer, const char* name, Surface* picture, int x) override;
  void StopMepachi(int layer) override;
  void StartEnvEffect(int type) override;
  void StopEnvEffect() override;
  void StartEnvEffectWhenShown(int type) override;
  void StopEnvEffectNoCreate() override;
  void LoadEnvAlpha(const char* name) override;
  void SetColorIndex(int n) override;
  void SetFontSize(int size) override;
  void SetFaceName(const char* name) override;
  void AddFaceName(const char* name) override;
  void SetMepachiTime(int32_t base, int32_t range, int32_t third) override;
  void StartTransition(Surface* picture, int effect, const EffectParams* params,
                       const Rect* rect, const Rect* destination) override;
  void AddMessage(const char* voice, const char* name, const char* text,
                  String* name_out) override;
  void ShowBacklogEntry(int index) override;
  void DrawFrame(Canvas* target) override;
  int DrawText(Canvas* target, int entry, int backlog) override;
  void DrawSubmenu(Canvas* target) override;
  void OpenChoice(Canvas* background, const Rect* rect, int count) override;
  void SetChoiceLine(int i, const char* text) override;
  void PlayVoice(const char* name) override;
  void StopVoice() override;
  void StartSpeakerAnime(const char* name) override;
  void OnFlagChanged(uint8_t tag, int n) override;
  void RefreshFlagWindow(int local) override;
};

// Opens the debug windows the run mode asks for: the flag window in run
// modes 1 and 6, the scenario view in 5 and 6, each a window beside the
// game's (headless only its model).
void OpenDebugWindows(int run_mode);
// Draws the debug windows whose models changed; once a frame.
void RefreshDebugWindows();
// Closes their windows and unbinds the models, before the display device and
// the window system go.
void CloseDebugWindows();
// Whether the flag window was opened.
bool FlagWindowOpen();
