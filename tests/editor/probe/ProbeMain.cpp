// The editor tests' main: a private X server, the framework's GUI and gtest on
// the message thread.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "PrivateDisplay.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
bool onlyListing (int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            return true;
    return false;
}
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (onlyListing (argc, argv))
        return RUN_ALL_TESTS();

    // Fonts come from one folder, so pictures do not depend on what is installed.
    setenv ("JUCE_FONT_PATH", "/usr/share/fonts/truetype/dejavu", 1);

    probe::PrivateDisplay display;
    if (! display.start())
    {
        std::fprintf (stderr, "cannot start Xvfb for the editor tests\n");
        return 1;
    }

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        result = RUN_ALL_TESTS();
    }
    return result;
}
