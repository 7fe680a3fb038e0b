// Screen 12: saving the live game into one of slots 0..99 (ten pages of
// ten), loading one, deleting one or all, with each save's date drawn in
// glyphs and a preview of the slot under the cursor.
#pragma once
#include <string>

#include "screens/screen_base.h"

class ChoiceWindow;
class MessageWindow;
class SaveSlots;
class TransitionEffect;

enum SaveLoadPhase : int {
  kSaveLoadEnter = 0,
  kSaveLoadShow = 1,
  kSaveLoadList = 3,
  kSaveLoadOverwrite = 4,
  kSaveLoadDeleteAll = 5,
  kSaveLoadDeleteOne = 6,
};

class SaveLoadScreen : public ScreenBase {
 public:
  static constexpr int kPages = 10;
  static constexpr int kRows = 10;
  static constexpr int kFirstTabId = 10;
  static constexpr int kFirstDeleteId = 20;
  static constexpr int kToLoadId = 30;
  static constexpr int kToSaveId = 31;
  static constexpr int kDeleteAllId = 32;
  static constexpr int kBackId = 33;
  static constexpr int kNoId = 34;
  static constexpr int kYesId = 35;
  static constexpr int kQuestionOverwrite = 400;
  static constexpr int kQuestionDeleteOne = 440;
  static constexpr int kQuestionDeleteAll = 520;
  static constexpr int kThumbWidth = 768;
  static constexpr int kThumbHeight = 576;

  static const DialogGeometry kDialog;
  // Where the date's glyphs stand in a row: "2", "0", then two digits each
  // of the year, month, day, hour and minute.
  static const int kDateX[12];
  static const int kNumberX[3];

  explicit SaveLoadScreen(const ScreenContext& context);
  ~SaveLoadScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;
  void SetLoadMode(int mode) override { load_mode_ = mode; }

  // The thumbnail file of a slot, in the cg folder.
  std::string ThumbnailPath(int slot) const;

  int Phase() const { return phase_; }
  int Page() const { return page_; }
  int Hover() const { return hover_; }
  int LoadMode() const { return load_mode_; }

 private:
  bool FromTitle() const;
  void SetHitAreas();
  void DrawHover(Canvas* target, int hover);
  void DrawSlotList(Canvas* target);
  void DrawGlyph(Canvas* target, int x, int y, char c);
  void DrawPreview(Canvas* target, int row);
  void CrossFade(const Rect* rect);
  void RestoreComposition(bool with_list);
  void HandleInput();
  void HandleDialogInput();
  int Activate(int id);
  void ChooseSlot();
  void SaveInto(int slot);
  void StoreThumbnail(int slot);
  void EndDialog();
  void OpenDialog(int question, int phase);
  void SwitchMode(int load);
  void Leave(bool after_load);
  void ReportWrite(bool written);
  void ClearHovers() { hover_ = keyboard_ = previous_ = -1; }

  TransitionEffect& transition_;
  SaveSlots& saves_;
  MessageWindow& message_;
  ChoiceWindow& choice_;

  int hover_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  int page_ = 0;
  int chosen_row_ = -1;
  int load_mode_ = 0;
  int slot_to_delete_ = -1;
  Canvas* composition_ = nullptr;
  Canvas* page_picture_ = nullptr;
  Canvas* thumbnail_ = nullptr;
  Canvas* box_ = nullptr;
  Canvas* snapshot_copy_ = nullptr;
  Canvas* caption_ = nullptr;
  Canvas* reduced_ = nullptr;
};
