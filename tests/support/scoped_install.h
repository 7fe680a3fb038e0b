// Puts a fake in place (a backend of a platform service, a factory of the
// application) for the life of the object. On the way out the service the
// test program ran on before comes back: for the clock and the message
// boxes that is the test main's fakes, so no later test in the same program
// waits on real time or shows a real box; for everything else the installer
// is called with null, which puts the real one back.
//
//   plat::fake::FakeDisplay display;
//   ScopedInstall display_scope(&plat::SetDisplay, &display);
#pragma once
#include <type_traits>

#include "platform/clock.h"
#include "platform/message_box.h"

// What is installed now, for the services that can say.
template <class T>
struct InstalledNow {
  static T Get() { return T{}; }
};
template <>
struct InstalledNow<plat::ClockService*> {
  static plat::ClockService* Get() { return &plat::Clock(); }
};
template <>
struct InstalledNow<plat::MessageBoxService*> {
  static plat::MessageBoxService* Get() { return &plat::MessageBoxes(); }
};

template <class T>
class [[nodiscard]] ScopedInstall {
 public:
  using Installer = void (*)(T);
  ScopedInstall(Installer install, std::type_identity_t<T> fake)
      : install_(install), previous_(InstalledNow<T>::Get()) {
    install_(fake);
  }
  ~ScopedInstall() { install_(previous_); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  Installer install_;
  T previous_;
};
