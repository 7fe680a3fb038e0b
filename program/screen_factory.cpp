#include "program/screen_factory.h"

#include "program/app_objects.h"

std::unique_ptr<Screen> MakeScreen(int id) {
  switch (id) {
    // Each screen joins the table here, made on g_app and the other
    // long-lived objects it uses.
    default:
      return nullptr;
  }
}
