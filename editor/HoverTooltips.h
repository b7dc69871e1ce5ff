#pragma once

#include "Texts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The editor's tooltip window, there only while the mouse is over the
// editor. A tooltip window polls the mouse for as long as it exists (its own
// timer and the desktop's global mouse listener), so one kept for the whole
// life of an open editor would wake the host's message thread several times
// a second with nobody at the editor. It is made when the mouse enters the
// owner or any of its children and dropped once the mouse has left them all.
class HoverTooltips : private juce::MouseListener,
                      private juce::AsyncUpdater
{
public:
    HoverTooltips (juce::Component& owner, int delayMs);
    ~HoverTooltips() override;

    // The tooltip window while the mouse is over the owner, else nullptr.
    LangTooltipWindow* window() const noexcept { return tips.get(); }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void handleAsyncUpdate() override;

    juce::Component& owner;
    const int delay;
    std::unique_ptr<LangTooltipWindow> tips;
};
