// The screens' factory on the program's long-lived objects, installed into
// the application before start-up.
#pragma once
#include <memory>

#include "runtime/screen.h"

std::unique_ptr<Screen> MakeScreen(int id);
