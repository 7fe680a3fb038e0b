// The debug dialogs on screen: where each control of the two dialog
// resources lies, how a dialog model is drawn (with our fonts, on a 32-bit
// canvas), where a click lands, and the window beside the game's that shows
// the picture and feeds its input to the dialog's procedure.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/status.h"
#include "script/debug_windows.h"

class Canvas;
class DisplayDevice;
namespace plat {
class DialogWindow;
}

enum class ControlKind : uint8_t {
  kText,    // a static, left-aligned
  kValue,   // a static, right-aligned and sunken
  kButton,  // a push button: a click is its WM_COMMAND
  kEdit,    // an edit field: a click focuses it, typing goes into it
};

struct ControlPlace {
  int id;
  int x, y, width, height;  // client pixels
  ControlKind kind;
};

// A dialog resource in client pixels and the texts its controls are made
// with (Shift_JIS).
struct DialogLayout {
  int width = 0;
  int height = 0;
  std::vector<ControlPlace> controls;
  std::vector<std::pair<int, std::string>> captions;
  const ControlPlace* Find(int id) const;
};

// Dialog 101 (the local half above, the global half 222 lower) and 106.
const DialogLayout& FlagWindowLayout();
const DialogLayout& ScenarioViewLayout();

// Colours, COLORREF.
constexpr uint32_t kDialogFace = 0xC8D0D4;
constexpr uint32_t kDialogHighlight = 0xFFFFFF;  // the highlight brush
constexpr uint32_t kDialogText = 0x000000;
constexpr uint32_t kDialogShadow = 0x808080;
constexpr uint32_t kDialogSelection = 0x6A240A;

// Text typed into an edit field stops at what the SET button reads.
constexpr size_t kEditLimit = 20;

// The dialog's procedure with its window bound.
using DialogProcedure = std::function<intptr_t(uint32_t message, uintptr_t wparam, intptr_t lparam)>;

// Sets the controls' texts of the resource.
void SetCaptions(const DialogLayout& layout, DialogModel& model);

// Draws the shown controls of model on target (32-bit, the layout's size or
// larger); a static is painted with the highlight brush when the procedure
// answers WM_CTLCOLORSTATIC for it with non-zero.
[[nodiscard]] EngineStatus DrawDialog(const DialogLayout& layout, DialogModel& model,
                                      const DialogProcedure& procedure, Canvas& target);

// The shown button or edit field under the client point; null for none.
const ControlPlace* ControlAt(const DialogLayout& layout, DialogModel& model, int x, int y);

class DebugDialogWindow {
 public:
  DebugDialogWindow(const DialogLayout& layout, DialogModel& model, DialogProcedure procedure)
      : layout_(layout), model_(model), procedure_(std::move(procedure)) {}
  ~DebugDialogWindow() { Close(); }
  DebugDialogWindow(const DebugDialogWindow&) = delete;
  DebugDialogWindow& operator=(const DebugDialogWindow&) = delete;

  // Opens the window at the model's place and size; false headless, where
  // the model is all there is.
  bool Open(const char* sjis_caption);
  void Close();
  bool IsOpen() const { return window_ != nullptr; }
  // Draws the model through device again when it, its size or a highlight
  // changed since the last picture.
  void Refresh(DisplayDevice* device);
  // The window's input: a click on a button is its command, on an edit field
  // focuses it, anywhere else goes to the procedure; typed characters and
  // backspace edit the focused field; Esc is the cancel command; the close
  // box goes to the procedure. A dialog that ended is closed.
  intptr_t OnMessage(uint32_t message, uintptr_t wparam, intptr_t lparam);

 private:
  static intptr_t Procedure(plat::DialogWindow* window, void* user, uint32_t message,
                            uintptr_t wparam, intptr_t lparam);
  std::vector<int> Highlighted() const;

  const DialogLayout& layout_;
  DialogModel& model_;
  DialogProcedure procedure_;
  plat::DialogWindow* window_ = nullptr;
  // What the last picture showed.
  bool drawn_ = false;
  uint64_t drawn_revision_ = 0;
  int drawn_width_ = 0;
  int drawn_height_ = 0;
  std::vector<int> drawn_highlights_;
};
