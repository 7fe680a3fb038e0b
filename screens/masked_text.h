// A name drawn in white in a face of its own: rendered as grey levels into
// a mask surface, then a white plate blended through it onto the target.
#pragma once
#include "engine/graphics/rect.h"
#include "engine/text/gdi_font.h"

class Canvas;
class MessageWindow;

struct MaskedTextParts {
  Canvas* mask;   // 32-bit, kept black (0xFF000000) between names
  Canvas* plate;  // filled white for each name
  Rect plate_rect;
};

// font's face, height and width as given; the mask is cleared again after.
void DrawMaskedText(MessageWindow& message, const MaskedTextParts& parts, Canvas* target, int x,
                    int y, const char* text, const LogFont& font);
