#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

// The X display the tests were started with. Run bare (`ctest` with no DISPLAY), the toolkit would
// fall back to ":0.0" and join whatever X server is there, such as one that a walk-through started
// for itself and ends while this test still draws on it. So the test main names a display Xlib
// can't even parse, which no connection is ever made to, and the tests that need a display skip.
namespace testdisplay
{
constexpr const char* unusableName = "none";

inline bool isAvailable()
{
    const char* name = std::getenv ("DISPLAY");
    return name != nullptr && *name != 0 && std::strcmp (name, unusableName) != 0;
}

// Called by the test main before anything can open a display.
inline void neverFallBackToTheDefaultDisplay()
{
    if (! isAvailable())
        setenv ("DISPLAY", unusableName, 1);
}
} // namespace testdisplay

// For a test that needs windows on a real X display (menus, dialogs, the keyboard focus).
#define QUORBLIX_SKIP_WITHOUT_A_DISPLAY() \
    if (testdisplay::isAvailable())       \
    {                                     \
    }                                     \
    else                                  \
        GTEST_SKIP() << "needs an X display: run tools/run-tests.sh, which runs the tests under xvfb-run"
