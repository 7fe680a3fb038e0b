// The screens' factory: the screen object a screen number gets, built on the
// long-lived objects of the context; null for a number without one.
#pragma once
#include <memory>

#include "runtime/screen.h"
#include "screens/screen_context.h"

std::unique_ptr<Screen> MakeScreen(int id, const ScreenContext& context);
