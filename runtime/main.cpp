// Program entry. The game runtime is assembled here as its pieces arrive; for
// now the program checks its platform and reports what it is.
#include <cstdio>

#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/random.h"

int main(int argc, char** argv) {
  plat::Srand(plat::TimeMs());
  std::printf("seirantan: engine library only; the game runtime is not built yet.\n");
  std::printf("program folder: %s\n", plat::ToUtf8(plat::ProgramFolder()).c_str());
  return 0;
}
