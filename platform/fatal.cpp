#include "platform/fatal.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/message_box.h"
#include "platform/texts.h"

namespace plat {
namespace {
std::string g_caption;
FatalHook g_hook = nullptr;
}  // namespace

void SetAppCaption(const char* sjis_caption) { g_caption = sjis_caption ? sjis_caption : ""; }
const char* AppCaption() { return g_caption.c_str(); }
void SetFatalHook(FatalHook hook) { g_hook = hook; }

void FatalOutOfMemory() {
  ShowMessageBox(SystemText(TextId::kOutOfMemory), AppCaption(), kMbIconWarning);
  if (g_hook) g_hook();
  std::fflush(nullptr);
  // The state is not to be trusted any more: no destructors.
  std::_Exit(0);
}

}  // namespace plat
