// Keys for lookups that compare as lstrcmpiA does: single-byte ASCII letters
// fold to lower case, two-byte characters stay exactly as they are, so two
// texts compare equal without regard to case exactly when their keys are
// equal.
#pragma once
#include <string>

std::string NoCaseKey(const char* text);
