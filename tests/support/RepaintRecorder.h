#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The areas a component tree asks to have repainted, collected the way a
// window collects them but without one. A plain holder component stands in
// for the window: the component under test goes inside it, and every
// repaint() in that tree reaches the holder as an area in its own space,
// which the recorder keeps instead of passing it to a window.
class RepaintRecorder
{
public:
    explicit RepaintRecorder (juce::Component& content)
    {
        holder.addAndMakeVisible (content);
        fit (content);
        holder.setVisible (true);
        holder.setCachedComponentImage (new Collector (holder, areas));
    }

    ~RepaintRecorder()
    {
        holder.setCachedComponentImage (nullptr);
        holder.removeAllChildren();
    }

    // Everything asked for since the last clear(), in the holder's space
    // (the space of the content's parent): overlapping areas are merged.
    const juce::RectangleList<int>& dirty() const { return areas; }
    void clear() { areas.clear(); }

    // The holder's size follows the content; call after resizing it.
    void fit (juce::Component& content)
    {
        const auto bounds = content.getBoundsInParent();
        holder.setSize (juce::jmax (1, bounds.getRight()), juce::jmax (1, bounds.getBottom()));
    }

private:
    class Collector : public juce::CachedComponentImage
    {
    public:
        Collector (juce::Component& holderComponent, juce::RectangleList<int>& target) : holder (holderComponent), list (target) {}
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override
        {
            list.add (holder.getLocalBounds());
            return false;
        }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            list.add (area);
            return false;
        }
        void releaseResources() override {}

    private:
        juce::Component& holder;
        juce::RectangleList<int>& list;
    };

    juce::Component holder;
    juce::RectangleList<int> areas;
};

// What a window does with the areas asked for since its last paint, over an
// image of the component's physical pixels at the display scale: clears them,
// then paints the component clipped to them.
inline void repaintAreas (juce::Component& c, juce::Image& image, const juce::RectangleList<int>& areas, float scale)
{
    if (areas.isEmpty())
        return;
    juce::RectangleList<int> physical;
    for (const auto& area : areas)
        physical.add ((area.toFloat() * scale).getSmallestIntegerContainer());
    for (const auto& area : physical)
        image.clear (area);
    juce::Graphics g (image);
    g.reduceClipRegion (physical);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
}
