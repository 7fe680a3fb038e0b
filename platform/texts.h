// The system's own Japanese texts, written once in UTF-8 and handed out as
// Shift_JIS (converted on first use).
#pragma once

namespace plat {

enum class TextId {
  kOutOfMemory,  // メモリ確保に失敗しました
  kCount
};

const char* SystemText(TextId id);

}  // namespace plat
