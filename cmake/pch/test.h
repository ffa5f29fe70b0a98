// What every test program includes, precompiled once for all of them in the test command's tree
// (PLR_PRECOMPILE): the standard library headers of std.h and GoogleTest.
#include "cmake/pch/std.h"

#include <gtest/gtest.h>
