/*
 * Shows the ThemeEditor in a separate window that stays on top beside the plug-in. ThemeEditorHost
 * owns both the editor and the window, creates them together in openThemeEditor and destroys them
 * in close or its destructor. The editor is only lent to the window as content, and the window is
 * reset before the editor each time. placeThemeWindow picks a screen spot next to the plug-in
 * window, and VentanaTema gives its frame the content's background colour by sampling one pixel.
 */
#include "ThemeWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace
{
constexpr int kFollowIntervalMs = 250;
// Content no wider than 8 px is not sampled, which keeps the 3-px grab at x 13 to 15 inside it.
constexpr int kSampleX = 14, kMinSampledWidth = 8;
constexpr int kSideGap = 8, kCornerInset = 10;

juce::Rectangle<int> constrainedTo (juce::Rectangle<int> window, juce::Rectangle<int> area)
{
    // The window is moved back inside the area; when it is wider than the area, jmax(0, ...) pins
    // it to the area's left edge. Example: area x 0, width 1000, and a window at x 900 of width
    // 300 give x = 700.
    const int x = juce::jlimit (area.getX(), area.getX() + juce::jmax (0, area.getWidth() - window.getWidth()),
                                window.getX());
    const int y = juce::jlimit (area.getY(), area.getY() + juce::jmax (0, area.getHeight() - window.getHeight()),
                                window.getY());
    // The size is shrunk to the area when it does not fit.
    return { x, y, juce::jmin (window.getWidth(), area.getWidth()), juce::jmin (window.getHeight(), area.getHeight()) };
}
} // namespace

namespace fam
{
VentanaTema::VentanaTema (const juce::String& title)
    : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, false)
{
    setUsingNativeTitleBar (true);
    setResizable (false, false);
    setAlwaysOnTop (true);
}

// The content is detached first, so the lent editor is not deleted with the window.
VentanaTema::~VentanaTema() { clearContentComponent(); }

void VentanaTema::closeButtonPressed()
{
    // The close button only forwards to onClose; the window does not close itself.
    if (onClose != nullptr)
        onClose();
}

void VentanaTema::show()
{
    followContentBackground();
    // With no primary display, the window is not added to the desktop.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr)
        addToDesktop();
    setVisible (true);
    startTimer (kFollowIntervalMs);
}

void VentanaTema::followContentBackground()
{
    auto* content = getContentComponent();
    if (content == nullptr || content->getWidth() <= kMinSampledWidth)
        return;
    // The middle of a 3 x 3 grab: a path filled into a one-pixel image comes
    // out slightly transparent in the software renderer.
    const auto pixel = content->createComponentSnapshot ({ kSampleX - 1, content->getHeight() / 2 - 1, 3, 3 }, false, 1.0f)
                           .getPixelAt (1, 1);
    // The colour is set only for an opaque pixel that differs from the current one, so an
    // unchanged colour is not set again.
    if (pixel.isOpaque() && pixel != getBackgroundColour())
        setBackgroundColour (pixel);
}

juce::Rectangle<int> placeThemeWindow (juce::Rectangle<int> pluginWindow, juce::Rectangle<int> userArea, int w, int h)
{
    // The window's bottom lines up with the plug-in window's bottom.
    const int y = pluginWindow.getBottom() - h;
    const juce::Rectangle<int> right (pluginWindow.getRight() + kSideGap, y, w, h);
    const juce::Rectangle<int> left (pluginWindow.getX() - kSideGap - w, y, w, h);
    const juce::Rectangle<int> overCorner (pluginWindow.getRight() - w - kCornerInset,
                                           pluginWindow.getBottom() - h - kCornerInset, w, h);
    // Right side first, then left, then over the plug-in's bottom-right corner inset by 10 px.
    // Example: for a plug-in spanning x 100 to 900 and w 440, the right spot starts at 908 and
    // fits only if the area reaches 1348.
    if (userArea.contains (right))
        return constrainedTo (right, userArea);
    if (userArea.contains (left))
        return constrainedTo (left, userArea);
    return constrainedTo (overCorner, userArea);
}
} // namespace fam

ThemeEditorHost::ThemeEditorHost (juce::Component& content, juce::LookAndFeel& lookAndFeel,
                                  std::function<void()> retranslate)
    : owner (content), laf (lookAndFeel), retranslateContent (std::move (retranslate))
{
}

ThemeEditorHost::~ThemeEditorHost()
{
    // The window goes before the editor it shows.
    themeWindow.reset();
    themeEditor.reset();
}

void ThemeEditorHost::openThemeEditor()
{
    // Any previous window is dropped, and its editor is replaced without a cancel, so its
    // previewed colours stay in the colour set.
    themeWindow.reset();
    themeEditor = createEditor();
    auto window = createWindow (*themeEditor);
    // Placed before it is shown.
    window->setBounds (windowPlace (window->getWidth(), window->getHeight()));
    window->show();
    themeWindow = std::move (window);
}

void ThemeEditorHost::close()
{
    themeWindow.reset();
    themeEditor.reset();
    // Retranslating after both are gone lets the plug-in redraw with the saved or restored
    // colours.
    retranslateContent();
}

std::unique_ptr<ThemeEditor> ThemeEditorHost::createEditor()
{
    auto editor = std::make_unique<ThemeEditor>();
    editor->desktop = desktop;
    // Each preview asks the plug-in content to refresh.
    editor->onChange = [this] { retranslateContent(); };
    editor->onClose = [this] { close(); };
    return editor;
}

std::unique_ptr<fam::VentanaTema> ThemeEditorHost::createWindow (ThemeEditor& editor)
{
    auto window = std::make_unique<fam::VentanaTema> (windowTitle());
    window->setLookAndFeel (&laf);
    // Not owned, and the window is resized to fit the editor.
    window->setContentNonOwned (&editor, true);
    // The close button cancels, as long as there is an editor to cancel.
    window->onClose = [this] {
        if (themeEditor != nullptr)
            themeEditor->cancel();
    };
    return window;
}

juce::Rectangle<int> ThemeEditorHost::windowPlace (int w, int h) const
{
    const auto pluginWindow = owner.getTopLevelComponent()->getScreenBounds();
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (pluginWindow);
    // Without a display, the plug-in window's own bounds serve as the area.
    return fam::placeThemeWindow (pluginWindow, display != nullptr ? display->userArea : pluginWindow, w, h);
}

juce::String ThemeEditorHost::windowTitle() const
{
    // The window is titled after the processor when the content sits in a plug-in editor;
    // otherwise it uses a fixed name.
    if (auto* pluginEditor = owner.findParentComponentOfClass<juce::AudioProcessorEditor>())
        return pluginEditor->processor.getName();
    return "Ostravox";
}
