// What every screen shares: the submenu of the game screen (the atlas
// "p_submenu", its bar, lower buttons, lamps and message strip, and their hit
// areas), the phase reset, the return screen, the yes/no dialog and the keys
// F and W.
#pragma once
#include <cstdint>

#include "engine/graphics/rect.h"
#include "engine/text/text_layout.h"
#include "runtime/screen.h"
#include "screens/screen_context.h"

class Canvas;
class Surface;

struct HitBox {
  int x, y, width, height;
};

// Where a yes/no dialog's parts lie in its picture and land on the screen.
struct DialogGeometry {
  Rect box;  // its mask lies beside it, at mask_x
  int mask_x;
  int box_x, box_y;
  // Question strips are question_width x question_height at (question_x, y)
  // of the picture, y chosen by the caller.
  int question_x, question_width, question_height;
  int question_at_x, question_at_y;
  Rect buttons;  // the unlit button strip
  int buttons_x, buttons_y;
  Rect lit_yes, lit_no;
  int yes_x, no_x;  // the lit buttons land on the strip's row
  int yes_id, no_id;
  HitBox yes_area, no_area;
};

// The game screen's dialog, drawn from "p_MsgBox20".
inline constexpr DialogGeometry kMessageBoxDialog = {
    {0, 0, 400, 200}, 400, 312, 240, 0, 360, 40, 333, 296,
    {82, 117, 320, 160}, 394, 357, {464, 200, 568, 236}, {464, 236, 568, 272}, 394, 527,
    37, 38, {369, 368, 136, 36}, {519, 368, 136, 36}};

class ScreenBase : public Screen {
 public:
  // The submenu atlas and its cells.
  static constexpr int kSubmenuButtons = 11;  // ids 0..10
  static constexpr int kKeyFullScreen = 70;   // F
  static constexpr int kKeyWindow = 87;       // W

  // One submenu button: its hit area and in which replay modes it has one.
  struct SubmenuButton {
    int id;
    int x, y, width, height;
    bool in_replay_0, in_replay_1;
  };
  static const SubmenuButton kSubmenuTable[kSubmenuButtons];

  explicit ScreenBase(const ScreenContext& context);
  ~ScreenBase() override;

  void LoadSubmenuImage() override;
  void DrawMessageFrame(int unused_a, int unused_b, Canvas* target, int unused_c) override;
  void DrawSubmenu(Canvas* target, int hovered, int unused, int auto_lamp,
                   int skip_lamp) override;
  void SetSubmenuAreas() override;
  void SetSubmenuMode(int mode) override { submenu_mode_ = mode; }
  // The shared body: screens that return to a caller keep it.
  void SetReturnScreen(int id) override { return_screen_ = id; }

  int SubmenuMode() const { return submenu_mode_; }
  int ReturnScreen() const { return return_screen_; }
  Surface* SubmenuAtlas() const { return submenu_atlas_; }

 protected:
  // The shared body of Reset.
  void ResetPhase() { phase_ = 0; }
  bool SubmenuActive() const { return submenu_mode_ == 0 || submenu_mode_ == 1; }

  // Snapshots the screen, stops the click-wait cursor, then shows the
  // dialog as ShowYesNoDialog does.
  void OpenYesNoDialog(const DialogGeometry& g, Surface* picture, int question_y);
  // Darkens the screen, draws the box, the question strip at question_y of
  // the picture and the unlit buttons (DrawYesNoDialog), and leaves only the
  // Yes and No hit areas; the current input is cleared. The game's snapshot
  // stays.
  void ShowYesNoDialog(const DialogGeometry& g, Surface* picture, int question_y);

  // What one step of a dialog's input asks of its screen.
  enum class DialogStep { kNothing, kActivate, kCancel, kRedraw };
  // Polls and reads one input of an open yes/no dialog: the mouse or an
  // input that finds no keyboard choice takes the id under the cursor, the
  // arrows toggle between Yes and No (from anything else to Yes), F and W
  // switch the display. kRedraw when the buttons must be drawn again.
  DialogStep YesNoDialogInput(const DialogGeometry& g, int& hover, int& keyboard, int& previous);
  // The pointer's hover: previous := hover; hover and keyboard := the hit
  // area under the pointer. True when the hover changed.
  bool TakeHover(int& hover, int& keyboard, int& previous);
  // The drawing alone: the screen darkened, the box, the question strip at
  // question_y of the picture and the unlit buttons.
  void DrawYesNoDialog(const DialogGeometry& g, Surface* picture, int question_y);
  // The unlit buttons, then the lit one for lit_id (Yes or No) on target.
  void DrawYesNoButtons(const DialogGeometry& g, Surface* picture, Canvas* target, int lit_id);
  // F: full screen, W: back to the window, each stored in the settings and
  // the window centred. True when key was one of them.
  bool HandleDisplayKey(int key);

  // The canvas in slot, made on the display device when missing and, for a
  // width above 0, given that size; null when it can't be made.
  Canvas* EnsureCanvas(Canvas*& slot, int width = 0, int height = 0);
  // Gives the surface back to the display device and forgets it, so the
  // next use makes a fresh one.
  void FreeSurface(Canvas*& slot);
  // The screen surface whole onto the window.
  void PresentScreen();

  GameApp& app_;
  InputState& input_;
  SystemData& system_;
  AnimeOverlay& overlay_;
  int phase_ = 0;
  int return_screen_ = 0;

 private:
  Canvas* Target(Canvas* target) const;

  Surface* submenu_atlas_ = nullptr;
  int submenu_mode_ = 1;
  TextLayout text_layout_;
};
