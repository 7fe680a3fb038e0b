/*
 * Converts a table of UTF-8 literals to CP932 once, on the first request, and hands out pointers
 * into that cached copy, which stay valid until the statics are destroyed at exit.
 */
#include "platform/texts.h"

#include <array>
#include <string>

#include "platform/encoding.h"

namespace plat {
namespace {

// UTF-8 source of every system text, in TextId order.
constexpr const char* kUtf8Texts[] = {
    "メモリ確保に失敗しました",
    "サウンドバッファのロックに失敗",
    "青嵐譚～セイランタン",
    "このゲームは、フルカラーでプレイすることを前提としているため、現在の設定では、"
    "正しくプレイできない場合がございます。\r\n設定をフルカラーに変更して、お楽しみ下さい。",
    "画面の初期化に失敗しました",
    "選択",
    "セーブデータの書き込みに失敗しました。",
    "実行中のシナリオ表示",
    "ローカル",
    "グローバル",
    "Global表示/非表示",
    "＊",
    "ウィンドウを小さくする",
};
// Catches a count that differs from the enum; two swapped texts would still build.
static_assert(std::size(kUtf8Texts) == static_cast<size_t>(TextId::kCount));

}  // namespace

const char* SystemText(TextId id) {
  static const auto table = [] {
    std::array<std::string, std::size(kUtf8Texts)> t;
    for (size_t i = 0; i < t.size(); ++i) t[i] = ToCp932(kUtf8Texts[i]);
    return t;
  }();
  size_t i = static_cast<size_t>(id);
  return i < table.size() ? table[i].c_str() : "";
}

}  // namespace plat
