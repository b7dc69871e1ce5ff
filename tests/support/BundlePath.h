#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

// The plug-in bundle a host-level test loads: the one just built, unless the
// environment variable names another (the package test points it at the
// installed copy).
inline juce::File bundleToTest (const char* environmentVariable, const char* builtPath)
{
    const char* chosen = std::getenv (environmentVariable);
    return juce::File (chosen != nullptr && *chosen != '\0' ? chosen : builtPath);
}

inline juce::File vst3BundleToTest() { return bundleToTest ("TOLVEX_VST3_BUNDLE", TOLVEX_VST3_PATH); }
