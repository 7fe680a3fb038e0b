/*
 * Routes message boxes to the installed service, or to the default one while none is set.
 */
#include "platform/message_box.h"

namespace plat {

MessageBoxService& DefaultMessageBoxes();  // sdl/message_box_sdl.cpp

namespace {
MessageBoxService* g_boxes = nullptr;
}

MessageBoxService& MessageBoxes() { return g_boxes ? *g_boxes : DefaultMessageBoxes(); }
void SetMessageBoxes(MessageBoxService* service) { g_boxes = service; }

}  // namespace plat
