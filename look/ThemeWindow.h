#pragma once

#include "ThemeEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace fam
{
// The theme editor's window: native title bar with only a close button, not
// resizable, always on top. It shows a content component it does not own, and
// takes the colour that content paints near its left edge as its own
// background, at opening and every 250 ms, so the frame follows a previewed
// panel colour.
class VentanaTema : public juce::DocumentWindow,
                    private juce::Timer
{
public:
    explicit VentanaTema (const juce::String& title);
    ~VentanaTema() override;

    void closeButtonPressed() override;

    // Samples the content once and puts the window on the desktop. A process
    // without a display (a headless test run) has no desktop to put it on:
    // the window then stays an ordinary component.
    void show();

    // The content's pixel at (14, height / 2): when it is opaque and new, it
    // becomes the background colour.
    void followContentBackground();

    std::function<void()> onClose;

private:
    void timerCallback() override { followContentBackground(); }
};

// Where a w x h theme window goes beside the plug-in window, both in screen
// coordinates, within the user area of the plug-in window's display: to the
// right with the bottom edges aligned, else to the left, else over the plug-in
// window's bottom-right corner; always pulled inside the area and cut to its
// size.
juce::Rectangle<int> placeThemeWindow (juce::Rectangle<int> pluginWindow, juce::Rectangle<int> userArea, int w,
                                       int h);
} // namespace fam

// The theme editor and its window of one plug-in editor: at most one of each,
// both destroyed with this (the window first). The window and the editor in it
// draw with the plug-in editor's look-and-feel.
class ThemeEditorHost
{
public:
    // content: the plug-in editor's main component; the window is placed
    // beside its top-level window and titled after the processor of the
    // plug-in editor around it. retranslate: re-applies the current colours
    // to the plug-in editor and repaints it.
    ThemeEditorHost (juce::Component& content, juce::LookAndFeel& lookAndFeel, std::function<void()> retranslate);
    ~ThemeEditorHost();

    // Replaces any open theme editor and window (without undoing their
    // preview) by new ones that start from the colours on screen.
    void openThemeEditor();

    // Deletes the window and the editor, then retranslates.
    void close();

    void retranslate() const { retranslateContent(); }

    juce::Component& content() const { return owner; }
    juce::LookAndFeel& lookAndFeel() const { return laf; }
    ThemeEditor* editor() const { return themeEditor.get(); }
    fam::VentanaTema* window() const { return themeWindow.get(); }

    ThemeDesktop desktop = ThemeDesktop::system();

private:
    std::unique_ptr<ThemeEditor> createEditor();
    std::unique_ptr<fam::VentanaTema> createWindow (ThemeEditor& editor);
    juce::Rectangle<int> windowPlace (int w, int h) const;
    juce::String windowTitle() const;

    juce::Component& owner;
    juce::LookAndFeel& laf;
    std::function<void()> retranslateContent;
    std::unique_ptr<ThemeEditor> themeEditor;
    std::unique_ptr<fam::VentanaTema> themeWindow;
};
