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
