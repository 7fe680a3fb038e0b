/*
 * Connects the running scenario to the game's long-lived objects and keeps the two debug windows.
 * The host methods mostly forward script requests to the message window, choice window, overlay,
 * effects and sound, and hold no state of their own. The debug part joins a DialogModel, the code
 * that fills it and a DebugDialogWindow that draws it. OpenDebugWindows sets these up by run mode,
 * RefreshDebugWindows redraws them after a frame, and CloseDebugWindows unbinds them.
 * g_flag_window_open decides whether flag changes reach the flag window.
 */
#include "program/scenario_host.h"

#include "platform/texts.h"
#include "program/app_objects.h"
#include "script/debug_window_view.h"

namespace {

// True only between OpenDebugWindows in a flag window mode and CloseDebugWindows; the flag window
// has a bound model throughout that span.
bool g_flag_window_open = false;

// The debug dialogs' windows beside the game's, drawing the models above.
DebugDialogWindow g_flag_dialog_window(FlagWindowLayout(), g_flag_dialog,
                                       [](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                                         return FlagWindowDialogProc(g_flag_window, g_flag_dialog,
                                                                     message, wparam, lparam);
                                       });
// The model lives in another translation unit and may not be built yet when this object is, so the
// constructor must not read it. The lambda captures nothing and reaches the globals only when it
// is called.
DebugDialogWindow g_view_dialog_window(ScenarioViewLayout(), g_view_dialog,
                                       [](uint32_t message, uintptr_t wparam, intptr_t lparam) {
                                         return ScenarioViewDialogProc(g_view_dialog, message,
                                                                       wparam, lparam);
                                       });

}  // namespace

void ProgramVmHost::StopCursor() { g_anime_overlay.StopCursor(); }
void ProgramVmHost::StopKuti() { g_anime_overlay.StopKuti(); }
void ProgramVmHost::ClearFullAnime() { g_anime_overlay.ClearFullAnime(); }
void ProgramVmHost::StartMepachi(int layer, const char* name, Surface* picture, int x) {
  g_anime_overlay.StartMepachi(layer, name, picture, x);
}
void ProgramVmHost::StopMepachi(int layer) { g_anime_overlay.StopMepachi(layer); }
void ProgramVmHost::StartEnvEffect(int type) { g_env_effect.Start(type); }
void ProgramVmHost::StopEnvEffect() { g_env_effect.Stop(); }
void ProgramVmHost::StartEnvEffectWhenShown(int type) { g_env_effect.StartWhenShown(type); }
void ProgramVmHost::StopEnvEffectNoCreate() { g_env_effect.StopNoCreate(); }
void ProgramVmHost::LoadEnvAlpha(const char* name) { (void)g_env_effect.LoadAlpha(name); }
void ProgramVmHost::SetColorIndex(int n) { g_message_window.SetColorIndex(n); }
void ProgramVmHost::SetFontSize(int size) {
  // The size goes in first, so that ResetFont works with the new value.
  g_message_window.SetFontSize(size);
  g_message_window.ResetFont();
}
void ProgramVmHost::SetFaceName(const char* name) { g_message_window.SetFaceName(name); }
void ProgramVmHost::AddFaceName(const char* name) { g_message_window.AddFaceName(name); }
void ProgramVmHost::SetMepachiTime(int32_t base, int32_t range, int32_t third) {
  g_anime_overlay.SetMepachiTime(base, range, third);
}
void ProgramVmHost::StartTransition(Surface* picture, int effect, const EffectParams* params,
                                    const Rect* rect, const Rect* destination) {
  g_transition.Start(picture, effect, params, rect, destination);
}
void ProgramVmHost::AddMessage(const char* voice, const char* name, const char* text,
                               String* name_out) {
  g_message_window.AddMessage(voice, name, text, name_out);
}
void ProgramVmHost::ShowBacklogEntry(int index) { (void)g_message_window.ShowBacklogEntry(index); }
void ProgramVmHost::DrawFrame(Canvas* target) { g_message_window.DrawFrame(target); }
int ProgramVmHost::DrawText(Canvas* target, int entry, int backlog) {
  return g_message_window.DrawText(target, entry, backlog);
}
void ProgramVmHost::DrawSubmenu(Canvas* target) { g_message_window.DrawSubmenu(target); }
void ProgramVmHost::OpenChoice(Canvas* background, const Rect* rect, int count) {
  g_choice_window.Open(background, rect, count);
}
void ProgramVmHost::SetChoiceLine(int i, const char* text) { g_choice_window.SetLine(i, text); }
void ProgramVmHost::PlayVoice(const char* name) { g_app.PlayVoice(name, 0); }
void ProgramVmHost::StopVoice() { g_app.StopVoice(); }
void ProgramVmHost::StartSpeakerAnime(const char* name) { g_define.StartSpeakerAnime(name); }

void ProgramVmHost::OnFlagChanged(uint8_t tag, int n) {
  if (g_flag_window_open) g_flag_window.OnFlagChanged(tag, n);
}

void ProgramVmHost::RefreshFlagWindow(int local) {
  if (!g_flag_window_open) return;
  // The global page is refilled on every call that gets here, the local one only when local is
  // nonzero.
  if (local) g_flag_window.FillLocalPage();
  g_flag_window.FillGlobalPage();
}

void OpenDebugWindows(int run_mode) {
  if (run_mode == 1 || run_mode == 6) {
    // The model is reset by assignment into the same object, so references and pointers held to it
    // stay valid.
    g_flag_dialog = DialogModel{};
    SetCaptions(FlagWindowLayout(), g_flag_dialog);
    g_flag_dialog.width = FlagWindowLayout().width;
    g_flag_dialog.height = FlagWindowLayout().height;
    (void)FlagWindowDialogProc(g_flag_window, g_flag_dialog, kWmInitDialog, 0, 0);
    // The dialog procedure has prepared the model before it is bound and drawn. The open flag is
    // set only after that, so no flag change arrives half way.
    g_flag_window.Init(&g_flag_dialog);
    g_flag_window.Redraw();
    g_flag_window_open = true;
    g_flag_dialog_window.Open("FLAG WINDOW");
  }
  if (run_mode == 5 || run_mode == 6) {
    g_view_dialog = DialogModel{};
    SetCaptions(ScenarioViewLayout(), g_view_dialog);
    g_view_dialog.width = ScenarioViewLayout().width;
    g_view_dialog.height = ScenarioViewLayout().height;
    (void)ScenarioViewDialogProc(g_view_dialog, kWmInitDialog, 0, 0);
    g_scenario.SetScenarioView(&g_scenario_view);
    g_view_dialog_window.Open(plat::SystemText(plat::TextId::kScenarioViewCaption));
  }
  RefreshDebugWindows();
}

void RefreshDebugWindows() {
  // Both are refreshed in every run mode, so Refresh has to cope with a window that was never
  // opened.
  g_flag_dialog_window.Refresh(g_app.Device());
  g_view_dialog_window.Refresh(g_app.Device());
}

// Runs twice on a normal exit, and also when nothing was opened, so each step must bear being
// repeated. The flag is cleared before the model is unbound, which keeps OnFlagChanged and
// RefreshFlagWindow away from a flag window without a model.
void CloseDebugWindows() {
  g_flag_dialog_window.Close();
  g_view_dialog_window.Close();
  g_flag_window_open = false;
  g_flag_window.Init(nullptr);
  g_scenario.SetScenarioView(nullptr);
}

bool FlagWindowOpen() { return g_flag_window_open; }
