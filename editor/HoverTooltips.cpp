#include "HoverTooltips.h"

HoverTooltips::HoverTooltips (juce::Component& ownerIn, int delayMs) : owner (ownerIn), delay (delayMs)
{
    owner.addMouseListener (this, true);
}

HoverTooltips::~HoverTooltips()
{
    cancelPendingUpdate();
    owner.removeMouseListener (this);
}

void HoverTooltips::mouseEnter (const juce::MouseEvent&)
{
    if (tips == nullptr)
        tips = std::make_unique<LangTooltipWindow> (&owner, delay);
}

// Leaving one child for another sends an exit before the enter, so whether
// the mouse has left the owner altogether is decided once both have arrived.
void HoverTooltips::mouseExit (const juce::MouseEvent&)
{
    triggerAsyncUpdate();
}

void HoverTooltips::handleAsyncUpdate()
{
    if (!owner.isMouseOver (true))
        tips.reset();
}
