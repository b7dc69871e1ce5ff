#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

namespace uitest
{
// Points HOME (and so the settings file and the documents folder) at a fresh
// temporary folder for the lifetime of the object, and puts it back after.
class ScopedHome
{
public:
    ScopedHome()
    {
        // Created atomically: test processes run in parallel.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("tolvex-home-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = juce::File (pattern);
        if (const char* old = std::getenv ("HOME"))
            previous = old;
        hadPrevious = std::getenv ("HOME") != nullptr;
        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
        ::unsetenv ("XDG_DOCUMENTS_DIR");
    }

    ~ScopedHome()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
        if (hadPrevious)
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
    }

    const juce::File& path() const { return folder; }

private:
    juce::File folder { "/nonexistent-tolvex-home" };
    juce::String previous;
    bool hadPrevious = false;
};

// Fixture for tests that read or write per-user files.
class HomeTest : public ::testing::Test
{
protected:
    ScopedHome home;
};

// Runs this test program again as a child with the given arguments (handled
// by the test main before any test runs) and returns what it printed, or an
// empty string when it failed to start or did not finish in time.
juce::String runSelf (const juce::StringArray& arguments, int timeoutMs = 20000);

// Where rendered pictures go, so that they can be looked at after a run.
juce::File snapshotFile (const juce::String& name);

// A colour within a few steps per channel of another (edges and blends are
// anti-aliased).
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const int d = std::max ({ std::abs (actual.getRed() - expected.getRed()), std::abs (actual.getGreen() - expected.getGreen()),
                              std::abs (actual.getBlue() - expected.getBlue()), std::abs (actual.getAlpha() - expected.getAlpha()) });
    if (d <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got " << actual.toString() << ", expected " << expected.toString();
}

// A pop-up menu as lines: "ID text", with " *" when ticked and " (disabled)"
// when disabled, "[header]" for section headers, "---" for separators.
inline std::vector<juce::String> linesOf (const juce::PopupMenu& menu)
{
    std::vector<juce::String> lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back ("---");
        else if (item.isSectionHeader)
            lines.push_back ("[" + item.text + "]");
        else
            lines.push_back (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " *" : "")
                             + (item.isEnabled ? "" : " (disabled)"));
    }
    return lines;
}

// Writes an image as a PNG into the snapshot folder.
void savePng (const juce::Image& image, const juce::String& name);

// Renders a component off-screen and writes it as a PNG named after the case.
juce::Image snapshot (juce::Component& component, const juce::String& name, float scale = 1.0f);

// A synthesised mouse event on a component, as the framework would deliver
// it: position and press position in the component's own space.
inline juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = {},
                                    juce::Point<float> downAt = {}, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                             0.0f, &c, &c, now, downAt, now, clicks, dragged);
}

inline juce::ModifierKeys pressed (int extra = 0)
{
    return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra);
}

// Presses at one point, drags to others and releases, all with the given keys.
inline void dragThrough (juce::Component& c, std::initializer_list<juce::Point<float>> path, int keys = 0)
{
    const auto start = *path.begin();
    c.mouseDown (mouseEvent (c, start, pressed (keys), start));
    for (const auto& at : path)
        c.mouseDrag (mouseEvent (c, at, pressed (keys), start, 1, true));
    c.mouseUp (mouseEvent (c, *(path.end() - 1), juce::ModifierKeys (keys), start, 1, true));
}
} // namespace uitest
