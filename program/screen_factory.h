// The screens' factory: the screen object each screen number gets, built on
// the long-lived objects. Installed into the application before start-up.
#pragma once
#include <memory>

#include "runtime/screen.h"

std::unique_ptr<Screen> MakeScreen(int id);
