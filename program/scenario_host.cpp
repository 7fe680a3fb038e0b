#include "program/scenario_host.h"

#include "program/app_objects.h"

namespace {

bool g_flag_window_open = false;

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
void ProgramVmHost::StopEnvEffectNoCreate() { g_env_effect.StopNoCreate(); }
void ProgramVmHost::LoadEnvAlpha(const char* name) { (void)g_env_effect.LoadAlpha(name); }
void ProgramVmHost::SetColorIndex(int n) { g_message_window.SetColorIndex(n); }
void ProgramVmHost::SetFontSize(int size) {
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
  if (local) g_flag_window.FillLocalPage();
  g_flag_window.FillGlobalPage();
}

void OpenDebugWindows(int run_mode) {
  if (run_mode == 1 || run_mode == 6) {
    // Dialog 101 in pixels: 417 x 281 dialog units of a 6 x 12 font.
    g_flag_dialog.width = 626;
    g_flag_dialog.height = 422;
    (void)FlagWindowDialogProc(g_flag_window, g_flag_dialog, kWmInitDialog, 0, 0);
    g_flag_window.Init(&g_flag_dialog);
    g_flag_window.Redraw();
    g_flag_window_open = true;
  }
  if (run_mode == 5 || run_mode == 6) {
    g_view_dialog.width = 731;
    g_view_dialog.height = 490;
    (void)ScenarioViewDialogProc(g_view_dialog, kWmInitDialog, 0, 0);
    g_scenario.SetScenarioView(&g_scenario_view);
  }
}

bool FlagWindowOpen() { return g_flag_window_open; }
