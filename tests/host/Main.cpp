#include "DesktopAtoms.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The host test loads a module that expects a message manager and a display,
// as in a real host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    defineDesktopAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
