// The system's own Japanese texts, written once in UTF-8 and handed out as
// Shift_JIS (converted on first use).
#pragma once

namespace plat {

enum class TextId {
  kOutOfMemory,      // メモリ確保に失敗しました
  kSoundLockFailed,  // サウンドバッファのロックに失敗
  kCaption,      // 青嵐譚～セイランタン (window caption and class name)
  kFullColourExpected,  // the warning on a desktop of 16 bits or less
  kDisplayFailed,       // the display device could not be set up
  kChoiceName,          // 選択 (the backlog's name for a picked choice)
  kSaveWriteFailed,     // the save file could not be written
  kScenarioViewCaption,  // 実行中のシナリオ表示 (the debug scenario view)
  kLocalFlags,           // ローカル (the flag window's halves)
  kGlobalFlags,          // グローバル
  kToggleGlobalFlags,    // Global表示/非表示
  kRunningLineMark,      // ＊ (beside the running line)
  kShrinkView,           // ウィンドウを小さくする
  kCount
};

const char* SystemText(TextId id);

}  // namespace plat
