// Test entry point shared by every test program: before anything reads a known folder, the
// process gets an empty HOME of its own, so tests never touch the real user's files and never
// see each other's logs or settings. Nor does it ever join another test's X server.
#include "support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{
std::string freshHome;

void useFreshHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != 0 ? base : "/tmp") + "/quorblix-test-XXXXXX";

    if (mkdtemp (pattern.data()) == nullptr)
        return;

    freshHome = pattern;
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
}
} // namespace

int main (int argc, char** argv)
{
    useFreshHome();
    testdisplay::neverFallBackToTheDefaultDisplay();
    testing::InitGoogleTest (&argc, argv);
    const int result = RUN_ALL_TESTS();

    if (! freshHome.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (freshHome, ignored);
    }

    return result;
}
