// A scenario for the screens' tests: each run slice plays the next scripted
// step as the virtual machine would (a message line, a choice, a wait, a
// screen command) and every call is recorded.
#pragma once
#include <string>
#include <vector>

#include "engine/graphics/rect.h"
#include "platform/encoding.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/input_state.h"
#include "runtime/message_window.h"
#include "runtime/save_slots.h"
#include "runtime/scenario_link.h"
#include "runtime/screen.h"

// A test fills the script, then the screen code calls Run, which logs its mode and hands one step
// at most to Play. Play drives the application and the windows held here by reference, so those
// objects must outlive the scenario. The public fields are partly settings that a test may change
// between calls, such as the event areas, and partly records that the overrides add to. Seeks are
// only recorded and do not move the script.
class ScriptedScenario : public ScenarioLink {
 public:
  struct Step {
    enum Kind { kMessage, kChoice, kWait, kMode } kind = kMessage;
    std::string voice, name, text;   // Shift_JIS
    std::vector<std::string> lines;  // a choice's lines
    int value = 0;                   // wait ms, or the screen command
    int unread = 0;                  // the message's unread flag
    bool awaiting = false;           // the command hands over to the screen
  };
  struct EventArea {
    int id, x, y, width, height;
  };

  static Step Message(std::string text, std::string name = {}, std::string voice = {},
                      int unread = 0) {
    Step s;
    s.kind = Step::kMessage;
    s.text = std::move(text);
    s.name = std::move(name);
    s.voice = std::move(voice);
    s.unread = unread;
    return s;
  }
  static Step Choice(std::vector<std::string> lines) {
    Step s;
    s.kind = Step::kChoice;
    s.lines = std::move(lines);
    return s;
  }
  static Step Wait(int ms) {
    Step s;
    s.kind = Step::kWait;
    s.value = ms;
    return s;
  }
  static Step Mode(int mode, bool awaiting = false) {
    Step s;
    s.kind = Step::kMode;
    s.value = mode;
    s.awaiting = awaiting;
    return s;
  }

  ScriptedScenario(GameApp& app, MessageWindow& window, ChoiceWindow& choice, SaveSlots& saves,
                   InputState& input)
      : app_(app), window_(window), choice_(choice), saves_(saves), input_(input) {}

  int ReplayMode() override { return replay_mode; }
  void SetReplayMode(int mode) override { replay_mode = mode; }
  // Rewinds the script to its first step but keeps the records, so a test can still see the runs
  // made before the restart.
  void Restart() override {
    ++restarts;
    next = 0;
  }
  void Seek(int offset) override { seek_offsets.push_back(offset); }
  void RestoreLayers() override { ++layer_restores; }
  void RefreshFlagWindow() override { ++flag_refreshes; }
  int UnreadMessageFlag() override { return unread_flag; }
  bool AcceptsSavedGame(const GameState&) override { return accepts_saves; }
  int SeekCase(int n) override {
    seeks.push_back(n);
    return 1;
  }
  // Old areas are switched off first, so one that is no longer in the list does not stay active
  // from an earlier call.
  void EnableEventAreas() override {
    ++event_enables;
    input_.DisableAllHitAreas();
    for (const EventArea& a : event_areas) input_.SetHitArea(a.id, a.x, a.y, a.width, a.height);
  }
  // The flag is cleared before the step plays, so after the call it is 1 only if this step set it.
  // Past the end of the script the call is still recorded and returns 1, but nothing plays.
  int Run(int mode) override {
    runs.push_back(mode);
    saves_.live.awaitingScreen = 0;
    if (next < steps.size()) Play(steps[next++]);
    return 1;
  }

  std::vector<Step> steps;
  size_t next = 0;
  int replay_mode = 0;
  // Each message step overwrites this, and the value then holds through other steps until the next
  // message.
  int unread_flag = 0;
  bool accepts_saves = true;
  std::vector<EventArea> event_areas;
  // Records.
  std::vector<int> runs;
  std::vector<int> seeks;
  int event_enables = 0;
  int restarts = 0;
  std::vector<int> seek_offsets;
  int layer_restores = 0;
  int flag_refreshes = 0;

 private:
  // Looked up afresh at each use, since the current screen can change between steps; callers check
  // for null.
  Screen* Current() { return app_.GetScreen(app_.CurrentScreen()); }

  void Play(const Step& s) {
    Canvas* screen = app_.ScreenSurface();
    switch (s.kind) {
      case Step::kMessage: {
        unread_flag = s.unread;
        window_.AddMessage(s.voice.empty() ? nullptr : s.voice.c_str(),
                           s.name.empty() ? nullptr : s.name.c_str(), s.text.c_str(), nullptr);
        window_.ShowBacklogEntry(0);
        window_.DrawFrame(screen);
        Screen* current = Current();
        // A line without a voice stops the one still playing. With a voice, it plays unless the
        // current screen is in mode 6, where the earlier voice is left alone.
        if (s.voice.empty()) {
          app_.StopVoice();
        } else if (!current || current->GetMode() != 6) {
          app_.PlayVoice(s.voice.c_str(), 0);
        }
        break;
      }
      case Step::kChoice: {
        window_.DrawFrame(screen);
        // Runs the message text on until DrawText stops returning 1, before the choice opens over
        // it.
        while (window_.DrawText(screen, 0, 0) == 1) {
        }
        window_.DrawSubmenu(screen);
        const Rect whole{0, 0, 1024, 768};
        choice_.Open(screen, &whole, static_cast<int>(s.lines.size()));
        // The heading is converted because the lines are already Shift_JIS. Lines A and B give the
        // heading, then "@n1. A@n2. B@n": numbered from 1 here, but from 0 in SetLine.
        std::string backlog = plat::ToCp932("選択肢") + "@n";
        for (size_t i = 0; i < s.lines.size(); ++i) {
          choice_.SetLine(static_cast<int>(i), s.lines[i].c_str());
          backlog += std::to_string(i + 1) + ". " + s.lines[i] + "@n";
        }
        window_.AddMessage(nullptr, nullptr, backlog.c_str(), nullptr);
        break;
      }
      case Step::kWait:
        app_.SetWaitDeadline(static_cast<uint32_t>(s.value));
        break;
      case Step::kMode:
        // Set before SetMode, so the screen already finds the flag raised when its mode changes.
        if (s.awaiting) saves_.live.awaitingScreen = 1;
        if (Screen* current = Current()) current->SetMode(s.value);
        break;
    }
  }

  GameApp& app_;
  MessageWindow& window_;
  ChoiceWindow& choice_;
  SaveSlots& saves_;
  InputState& input_;
};
