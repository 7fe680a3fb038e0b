// Screen 13: the map on which the player picks the character to meet next.
// The background follows the time of day, character icons stand on their
// places by the rules over the scenario's local flags, places and icons
// light up under the cursor, and the pick goes to local flag 5.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"
#include "screens/screen_base.h"

class ChoiceWindow;
class EnvEffect;
class SaveSlots;
class TransitionEffect;

enum MapPhase : int {
  kMapCreate = 0,
  kMapEnter = 1,
  kMapRecompose = 2,
  kMapShown = 3,
  kMapQuitDialog = 4,
  kMapTitleDialog = 5,
};

struct MapIcon {
  int character = -1;  // 1..20
  int place = 0;       // 1..21
  int variant = 0;     // picture variant of characters 1..12; -1 for 11 and 14..20
  int x = 0, y = 0;    // top-left on the screen
  Rect sprite{};       // in the sheet
  int width = 32;
};

// The icons of one visit, with the counters that place them.
struct MapIconLayout {
  static constexpr int kMaxIcons = 20;
  MapIcon icons[kMaxIcons];
  int count = 0;
  int place_count[22] = {};  // places of a group share their group's entry
  int narrow_count[22] = {};
  // Places icon k at the next position of its place; a 21st is refused.
  bool AddIcon(int place, int character, int variant);
};

class MapScreen : public ScreenBase {
 public:
  static constexpr int kFirstIconId = 16;
  static constexpr int kSaveId = 37;
  static constexpr int kLoadId = 38;
  static constexpr int kConfigId = 40;
  static constexpr int kSoundId = 41;
  static constexpr int kTitleId = 42;
  static constexpr int kQuitId = 43;
  static constexpr int kNobodyId = 44;
  static constexpr int kQuitYesId = 46;
  static constexpr int kQuitNoId = 47;
  static constexpr int kTitleYesId = 48;
  static constexpr int kTitleNoId = 49;
  static constexpr int kPickFlag = 5;
  static constexpr int kQuestionQuit = 280;
  static constexpr int kQuestionTitle = 200;

  static const DialogGeometry kQuitDialog;
  static const DialogGeometry kTitleDialog;

  // The icons the rules place for these local flags (0..799).
  static MapIconLayout BuildIcons(const int32_t* local_flags);
  // The map area (1..12) a place lies in; 0 for none.
  static int AreaOfPlace(int place);
  // The width of a character's name plate.
  static int PlateWidth(int character);

  MapScreen(const ScreenContext& context);
  ~MapScreen() override;

  void Reset() override { ResetPhase(); }
  void ReleaseImages() override;
  int Update() override;

  int Phase() const { return phase_; }
  int Hover() const { return hover_; }
  int TimeSlot() const { return time_slot_; }
  const MapIconLayout& Icons() const { return layout_; }
  Canvas* Sheet() const { return sheet_; }

 private:
  void Compose(bool load);
  void BuildIconsOn(Canvas* target);
  void Redraw(Canvas* target, int hover);
  void DrawPlaceArea(Canvas* target, int area);
  void DrawPlaceBar(Canvas* target, int area, int marked_place);
  void DrawHoveredIcon(Canvas* target, const MapIcon& icon);
  void DrawCards(Canvas* target, const MapIcon& icon);
  void HandleInput();
  void HandleDialogInput();
  int Activate(int id);
  void OpenScreen(int screen, int load_mode);
  void OpenDialog(const DialogGeometry& g, int question, int phase);
  void CloseDialog();
  void ShowChoiceStamp();
  void Leave();
  void ClearHovers() { hover_ = keyboard_ = previous_ = -1; }
  int32_t Flag(int n) const;

  TransitionEffect& transition_;
  SaveSlots& saves_;
  EnvEffect& env_;
  ChoiceWindow& choice_;

  int hover_ = -1;
  int keyboard_ = -1;
  int previous_ = -1;
  int day_ = 0;
  int time_slot_ = 0;
  MapIconLayout layout_;
  Canvas* composition_ = nullptr;
  Canvas* sheet_ = nullptr;  // read only: what it shows is assembled elsewhere
  Canvas* box_ = nullptr;
  Canvas* frame_ = nullptr;  // the whole map, for the cross-fade
  Canvas* bar_ = nullptr;    // the place bar, 569 x 42, and its mask
  Canvas* bar_mask_ = nullptr;
  Canvas* plate_ = nullptr;  // a name plate, 318 x 32, and its mask
  Canvas* plate_mask_ = nullptr;
};
