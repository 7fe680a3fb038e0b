// Puts a fake in place (a backend of a platform service, a factory of the
// application) for the life of the object; on the way out the installer is
// called with null, which puts the real one back.
//
//   plat::fake::FakeDisplay display;
//   ScopedInstall display_scope(&plat::SetDisplay, &display);
#pragma once
#include <type_traits>

template <class T>
class [[nodiscard]] ScopedInstall {
 public:
  using Installer = void (*)(T);
  ScopedInstall(Installer install, std::type_identity_t<T> fake) : install_(install) {
    install_(fake);
  }
  ~ScopedInstall() { install_(T{}); }
  ScopedInstall(const ScopedInstall&) = delete;
  ScopedInstall& operator=(const ScopedInstall&) = delete;

 private:
  Installer install_;
};
