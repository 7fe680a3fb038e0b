// Screen 7, the CG gallery: the CGs of the define file under seven category
// tabs, in pages of twelve thumbnails (unseen ones shown as such), the share
// seen, and a full-screen viewer that steps through the seen CGs of the list.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"
#include "screens/screen_base.h"

class DefineTables;
class TransitionEffect;

class CgGalleryScreen : public ScreenBase {
 public:
  enum Phase : int {
    kLoad = 0,
    kEnter = 1,
    kBackFromViewer = 2,
    kShowCg = 3,
    kViewer = 4,
    kPage = 7,
  };
  static constexpr int kTabCount = 7;
  static constexpr int kSlots = 12;
  static constexpr int kFirstSlotId = 8;
  static constexpr int kPreviousId = 20;
  static constexpr int kNextId = 21;
  static constexpr int kBackId = 22;
  static constexpr int kSheetCount = 30;   // surfaces; the last is never loaded
  static constexpr int kLoadedSheets = 29;  // "p_cgtn01".."p_cgtn29"
  static constexpr int kMaxList = 500;
  static constexpr int kMaxCgs = 600;  // the CG flags of the settings

  struct Entry {
    int32_t cg;
    int32_t sheet;
    int32_t cell;
  };

  explicit CgGalleryScreen(const ScreenContext& context);
  ~CgGalleryScreen() override;

  void Reset() override {
    phase_ = kLoad;
    tab_ = 0;
  }
  void ReleaseImages() override;
  int Update() override;
  void HandleInput();

  int Phase() const { return phase_; }
  int Page() const { return page_; }
  int Tab() const { return tab_; }
  int ListCount() const { return list_count_; }
  int ListPosition() const { return list_position_; }
  int CurrentCg() const { return current_cg_; }
  int Hovered() const { return hover_; }
  const Entry& ListEntry(int i) const { return list_[i]; }
  // The define file's count, clamped to the settings' CG flags.
  int CgCount() const;
  // seen x 100 / count, 0 without CGs.
  int Completion() const;

 private:
  bool CreateSurfaces();
  void LoadThumbSheets();
  void FilterByTab();
  void SetHitAreas();
  void ComposeAndFadeIn();
  bool Seen(int cg) const;
  int PageCount() const;
  void WrapPage();

  void DrawPage(Canvas* target);
  void DrawThumbnail(Canvas* target, const Entry& e, int slot);
  void DrawPageNumber(Canvas* target);
  void DrawCompletion(Canvas* target);
  void DrawHover(Canvas* target, int item);
  void Redraw();

  void Activate(int item);
  int UpTarget(int item) const;
  void ViewCg();
  void NextSeen();
  void PrevSeen();
  void HandleViewerInput();

  TransitionEffect& transition_;
  const DefineTables& defines_;

  int hover_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  int page_ = 0;
  int list_count_ = 0;
  int list_position_ = -1;
  int current_cg_ = 0;
  int tab_ = 0;
  Canvas* composition_ = nullptr;
  Canvas* parts_ = nullptr;
  Surface* sheets_[kSheetCount] = {};
  Canvas* viewer_ = nullptr;
  Entry list_[kMaxList] = {};
};
