/*
 * Sizes the plug-in window around the main panel. The constructor restores the width last stored
 * in the processor's uiW and uiH, and resized() scales the fixed-size panel to the window's width
 * and writes each new size back for the next session.
 */
#include "PluginEditor.h"

#include "PluginProcessor.h"

TolvexAudioProcessorEditor::TolvexAudioProcessorEditor (TolvexAudioProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p), panel (p)
{
    const int storedWidth = processor.uiW.load();
    const int storedHeight = processor.uiH.load();
    addAndMakeVisible (panel);
    setResizable (true, true);
    getConstrainer()->setFixedAspectRatio ((double) TolvexContent::kWidth / TolvexContent::kHeight);
    setResizeLimits (kMinWidth, kMinHeight, kMaxWidth, kMaxHeight);
    // The default size is set first, so a stored size that is missing or out of limits leaves the
    // window at 1000 x 672.
    setSize (TolvexContent::kWidth, TolvexContent::kHeight);

    // Only the stored width decides; the height follows the aspect ratio.
    if (storedWidth > 0 && storedHeight > 0)
    {
        const int height = heightFor (storedWidth);
        if (storedWidth >= kMinWidth && storedWidth <= kMaxWidth && height >= kMinHeight && height <= kMaxHeight)
            setSize (storedWidth, height);
    }
}

int TolvexAudioProcessorEditor::heightFor (int width)
{
    // The product is taken in 64 bits so that large widths cannot overflow. For example, width
    // 1001 gives 672672, which is 672 remainder 672; twice the remainder exceeds 1000, so the
    // height rounds up to 673.
    const long long scaled = (long long) width * TolvexContent::kHeight;
    long long height = scaled / TolvexContent::kWidth;
    const long long rest = scaled % TolvexContent::kWidth;
    if (rest * 2 > TolvexContent::kWidth || (rest * 2 == TolvexContent::kWidth && height % 2 != 0))
        ++height;
    return (int) height;
}

void TolvexAudioProcessorEditor::resized()
{
    const float scale = (float) getWidth() / (float) TolvexContent::kWidth;
    // The panel keeps its 1000 x 672 bounds and is only scaled, so its layout never changes with
    // the window size.
    panel.setTransform (juce::AffineTransform::scale (scale));
    panel.setBounds (0, 0, TolvexContent::kWidth, TolvexContent::kHeight);

    const int w = getWidth(), h = getHeight();
    // Only positive sizes up to 20000 are stored.
    if (w > 0 && w <= 20000 && h > 0 && h <= 20000)
    {
        processor.uiW.exchange (w);
        processor.uiH.exchange (h);
    }
}
