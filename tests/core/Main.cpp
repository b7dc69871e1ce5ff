#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor owns a timer and the host test loads a module that expects a
// message manager, as in a real host.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
