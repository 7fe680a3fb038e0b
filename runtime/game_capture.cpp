// The game screen's picture with its message, for the screens that return to
// the game and for save thumbnails.
#include "engine/graphics/canvas.h"
#include "runtime/anime_overlay.h"
#include "runtime/choice_window.h"
#include "runtime/game_app.h"
#include "runtime/message_window.h"

void GameApp::BindMessageParts(MessageWindow* window, ChoiceWindow* choice,
                               AnimeOverlay* overlay) {
  message_window_ = window;
  choice_window_ = choice;
  anime_overlay_ = overlay;
}

Canvas* GameApp::CaptureGameScreen() {
  Canvas* snapshot = snapshot_surface_;
  if (!snapshot) return nullptr;
  if (choice_window_ && choice_window_->IsOpen()) {
    choice_window_->Draw(snapshot, -1);
    return snapshot;
  }
  if (!message_window_) return snapshot;
  message_window_->ShowBacklogEntry(0);
  message_window_->DrawFrame(snapshot);
  while (message_window_->DrawText(snapshot, 0, 0) == 1) {
  }
  if (anime_overlay_) anime_overlay_->StartCursor(snapshot);
  return snapshot;
}
