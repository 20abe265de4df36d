// Foundation's named constants, with the values the platform gives them.
#pragma once

#include <cstdint>

inline constexpr uint64_t NSNotFound = INT64_MAX;  // NSIntegerMax
