// The two debug windows of the debug run modes: the flag window, which lists
// the local and global flags page by page and lets the writer set one, and
// the scenario view, which shows the source lines around the running
// instruction. Each is a dialog model (its controls' texts, what is shown,
// its geometry) driven by its procedure; a window beside the game's draws
// the model, and headless the model is all there is.
#pragma once
#include <cstdint>
#include <map>
#include <string>

class GameApp;
class SaveSlots;
class SystemData;

// Dialog messages, by their Win32 numbers.
constexpr uint32_t kWmInitDialog = 0x0110;
constexpr uint32_t kWmCommand = 0x0111;
constexpr uint32_t kWmCtlColorStatic = 0x0138;
constexpr int kIdCancel = 2;

// A dialog's state: its controls and its place on the desktop.
class DialogModel {
 public:
  struct Control {
    std::string text;  // Shift_JIS
    bool shown = true;
  };
  void SetText(int id, std::string text);
  const std::string& Text(int id) { return controls_[id].text; }
  void Show(int id, bool shown);
  bool IsShown(int id) { return controls_[id].shown; }
  // Keyboard focus with its whole text selected (0: none).
  void FocusAndSelectAll(int id);
  // Keyboard focus with the caret after the text.
  void FocusAt(int id);
  int Focus() const { return focus_; }
  bool AllSelected() const { return all_selected_; }
  // Typing into the focused control: a character replaces a whole selection,
  // else it is added while the text is shorter than limit; backspace takes
  // the selection or the last character.
  void Type(char c, size_t limit);
  void Backspace();
  // Grows with every change of a text, a shown state or the focus.
  uint64_t Revision() const { return revision_; }

  int x = 0, y = 0, width = 0, height = 0;
  bool visible = false;
  bool ended = false;  // EndDialog: the dialog is gone, the game goes on

 private:
  std::map<int, Control> controls_;
  int focus_ = 0;
  bool all_selected_ = false;
  uint64_t revision_ = 0;
};

struct FlagRef {
  uint8_t tag;  // 0x3E local, 0x3F global
  int number;
};

class FlagWindow {
 public:
  static constexpr int kPerPage = 50;
  static constexpr int kLastLocalPage = 15;
  static constexpr int kLastGlobalPage = 6;
  static constexpr uint16_t kNone = 0xFFFF;
  // Controls.
  static constexpr int kLocalLabel = 1001;   // + 2i
  static constexpr int kLocalValue = 1002;   // + 2i
  static constexpr int kGlobalLabel = 1103;  // + 2i
  static constexpr int kGlobalValue = 1104;  // + 2i
  static constexpr int kLocalPrev = 1101, kLocalNext = 1102;
  static constexpr int kGlobalPrev = 1203, kGlobalNext = 1204;
  static constexpr int kToggleGlobal = 1205;
  static constexpr int kLocalPicked = 1206, kLocalEdit = 1207, kLocalSet = 1210;
  static constexpr int kGlobalPicked = 1208, kGlobalEdit = 1209, kGlobalSet = 1211;

  FlagWindow(GameApp& app, SystemData& system, SaveSlots& saves);
  virtual ~FlagWindow() = default;
  FlagWindow(const FlagWindow&) = delete;
  FlagWindow& operator=(const FlagWindow&) = delete;

  // Binds the dialog (null: none) and fills the control ids.
  void Init(DialogModel* dialog);
  void Release() { brush_ = false; }
  DialogModel* Dialog() const { return dialog_; }

  // After the machine wrote a flag: the sound, the mark, both pages.
  void OnFlagChanged(uint8_t tag, int n);
  void FillLocalPage();
  void FillGlobalPage();
  void UpdateLocalValues();
  void UpdateGlobalValues();
  void Redraw();
  void PrevLocalPage();
  void NextLocalPage();
  void PrevGlobalPage();
  void NextGlobalPage();
  // The flag whose value field holds the client point, if any.
  bool FlagAtCursor(int x, int y, FlagRef* out) const;
  int32_t GetFlag(uint8_t tag, int n) const;
  // Writes the flag (not the system file) and that half's values.
  void SetFlag(uint8_t tag, int n, int32_t value);
  // True when the control is painted with the white highlight brush.
  bool OnCtlColorStatic(int control) const;

  int LocalPage() const { return local_page_; }
  int GlobalPage() const { return global_page_; }
  int HighlightedLocal() const { return highlighted_local_; }
  int HighlightedGlobal() const { return highlighted_global_; }
  // 0: only the local half is shown; 1: both.
  int height_state = 0;

 private:
  void Fill(bool global, bool highlight);
  int32_t* Cell(uint8_t tag, int n) const;

  GameApp& app_;
  SystemData& system_;
  SaveSlots& saves_;
  int local_labels_[kPerPage] = {};
  int global_labels_[kPerPage] = {};
  int local_values_[kPerPage] = {};
  int global_values_[kPerPage] = {};
  int local_page_ = 0;
  int global_page_ = 0;
  DialogModel* dialog_ = nullptr;
  bool brush_ = true;
  int highlighted_local_ = 0;  // control id, 0 none
  int highlighted_global_ = 0;
  uint16_t last_local_ = kNone;
  uint16_t last_global_ = kNone;
};

// The procedures, as the dialogs' window procedures: the message's result.
intptr_t FlagWindowDialogProc(FlagWindow& window, DialogModel& dialog, uint32_t message,
                              uintptr_t wparam, intptr_t lparam);

class ScenarioView {
 public:
  static constexpr int kLines = 26;
  static constexpr int kFirstLine = 1211;
  static constexpr int kShrink = 1237;
  static constexpr int kMarkedLine = 1223;  // the running instruction's line

  explicit ScenarioView(DialogModel& dialog) : dialog_(dialog) {}
  // Line j (0..25) of the view.
  void SetLine(int j, const char* text) { dialog_.SetText(kFirstLine + j, text ? text : ""); }
  const std::string& Line(int j) { return dialog_.Text(kFirstLine + j); }
  DialogModel& Dialog() { return dialog_; }

 private:
  DialogModel& dialog_;
};

intptr_t ScenarioViewDialogProc(DialogModel& dialog, uint32_t message, uintptr_t wparam,
                                intptr_t lparam);
