/*
 * Draws one name with the mask as scratch space: the text is rendered into it, the plate is
 * blended through it and it is wiped again, so a call relies on finding it black.
 */
#include "screens/masked_text.h"

#include <memory>

#include "engine/graphics/canvas.h"
#include "platform/font.h"
#include "runtime/message_window.h"

namespace {
constexpr uint32_t kMaskBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFF;
}  // namespace

void DrawMaskedText(MessageWindow& message, const MaskedTextParts& parts, Canvas* target, int x,
                    int y, const char* text, const LogFont& font) {
  if (!target || !parts.mask || !parts.plate || !text) return;
  std::unique_ptr<plat::Font> face = plat::Fonts().Create(FontDescOf(font));
  // The mask is still untouched here, so leaving early does not disturb the next name.
  if (!face) return;
  message.RenderString(*face, 0, 0, text, parts.mask);
  (void)parts.plate->FillRect(kWhite, nullptr);
  (void)target->BltMasked(x, y, parts.plate, &parts.plate_rect, parts.mask, 0, 0);
  (void)parts.mask->FillRect(kMaskBlack, nullptr);
}
