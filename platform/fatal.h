// The fatal out-of-memory path shared by the whole system.
#pragma once

namespace plat {

// Caption of the program's boxes (Shift_JIS); empty until the game sets it.
void SetAppCaption(const char* sjis_caption);
const char* AppCaption();

// Shows "メモリ確保に失敗しました" with the caption and a warning icon, then
// ends the process with exit code 0.
[[noreturn]] void FatalOutOfMemory();

// Installed by tests to observe the fatal path instead of exiting; the hook
// must not return (it may throw or longjmp).
using FatalHook = void (*)();
void SetFatalHook(FatalHook hook);

}  // namespace plat
