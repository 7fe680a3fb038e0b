// Screen 10, the configuration: display mode, effects, skipping, message
// speed and auto wait, the message face chosen from the installed faces
// (each shown in its own face), with a live preview of the latest message
// in the message strip; reset and clear-all behind yes/no dialogs.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"
#include "engine/text/text_layout.h"
#include "screens/screen_base.h"

class ChoiceWindow;
class FontList;
class MessageWindow;
class SaveSlots;
class TransitionEffect;

class ConfigScreen : public ScreenBase {
 public:
  enum Phase : int { kLoad = 0, kPrepare = 1, kInteractive = 2, kResetDialog = 4, kClearDialog = 6 };
  enum Preview : int { kPreviewIdle = 0, kPreviewWaiting = 1, kPreviewTyping = 2 };

  static constexpr int kResetId = 30;
  static constexpr int kClearId = 31;
  static constexpr int kBackId = 32;
  static constexpr int kFirstFaceRow = 36;
  static constexpr int kFaceUpId = 40;
  static constexpr int kFaceDownId = 41;
  static constexpr int kNoId = 44;
  static constexpr int kYesId = 45;

  // The six settings, each a row of items.
  enum class Setting : uint8_t { kDisplay, kEffect, kSkipUnread, kKeepSkip, kSpeed, kAutoWait };
  struct SettingItem {
    int id;
    HitBox area;
    Setting setting;
    int value;
    Rect selected;  // in "p_config"; drawn at the area
    Rect hover;
  };
  static const SettingItem kSettingItems[16];

  // The other items: their areas and hover sprites (none for the face rows
  // and the dialog buttons).
  struct ButtonItem {
    int id;
    HitBox area;
    Rect hover;
  };
  static const ButtonItem kButtons[8];

  // Up and Down: from an item or a whole row to the next. Rows are codes
  // below kRowBase; kStay keeps the selection.
  static constexpr int kRowBase = -100;
  static constexpr int kStay = -200;
  static constexpr int RowCode(Setting s) { return kRowBase + int(s); }
  struct ArrowRow {
    int from;
    int up;
    int down;
  };
  static const ArrowRow kUpDown[14];

  explicit ConfigScreen(const ScreenContext& context);
  ~ConfigScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;
  void HandleInput();
  void HandleDialogInput();

  int Phase() const { return phase_; }
  int Selection() const { return selection_; }
  int FontTop() const { return font_top_; }
  int PreviewState() const { return preview_; }
  const char* SelectedFace() const { return selected_face_; }

  // The face list index of a row k (0..2) at the current top; -1 without faces.
  int FaceIndex(int k) const;

 private:
  bool CreateSurfaces();
  int FindCurrentFont() const;
  void SetHitAreas();
  // 1 redraw the hover, 0 nothing more, 2 a dialog opened.
  int Activate(int id);
  void ChooseFace(int index);
  void OpenDialog(int id);
  void ResetSettings();
  void ClearAllData();
  void Leave();
  void MoveListTop(int delta);
  void ArrowLeftRight(bool right);
  void ArrowUpDown(bool up);
  int EntryOfRow(Setting s) const;
  void SetDisplay(int full_screen);
  void SetSetting(const SettingItem& item);
  bool Shows(const SettingItem& item) const;

  void DrawHover(Canvas* target, int id);
  void DrawSettings(Canvas* target);
  void DrawFontList(Canvas* target);
  void DrawFaceName(Canvas* target, int x, int y, const char* name, int height, int width);
  void DrawDialogButtons(Canvas* target, int id);
  void StepPreview(Canvas* target);
  void DrawPreviewFrame(Canvas* target);
  void Present();

  TransitionEffect& transition_;
  SaveSlots& saves_;
  MessageWindow& message_;
  ChoiceWindow& choice_;
  FontList& fonts_;

  int selection_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  Canvas* back_ = nullptr;
  Surface* picture_ = nullptr;
  Surface* dialog_ = nullptr;
  Canvas* text_ = nullptr;
  Canvas* plate_ = nullptr;
  TextLayout layout_;
  TextLayoutState preview_state_{};
  int font_top_ = 0;
  char selected_face_[32] = {};
  int preview_ = kPreviewIdle;
  uint32_t restart_deadline_ = 0;
  uint32_t next_step_ = 0;
  int steps_ = 0;
};
