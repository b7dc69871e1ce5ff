// What the editor asks to have repainted on its refresh tick: nothing while
// nothing moves, and only the part that moved otherwise, at the editor's
// normal width and at 2000 px (where the panel is scaled by 2).
#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "RepaintRecorder.h"
#include "Theme.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <tuple>

namespace
{
constexpr int kRestTicks = 3;

void set (TolvexAudioProcessor& p, const juce::String& id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Output samples as the audio thread queues them for the analyser.
void queueNoise (TolvexAudioProcessor& p, int count)
{
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    const auto scope = p.spectrumFifo.write (count);
    for (int i = 0; i < scope.blockSize1; ++i)
        p.spectrumData[(size_t) (scope.startIndex1 + i)] = uniform (rng);
    for (int i = 0; i < scope.blockSize2; ++i)
        p.spectrumData[(size_t) (scope.startIndex2 + i)] = uniform (rng);
}

std::string describe (const juce::RectangleList<int>& list)
{
    std::string text;
    for (const auto& r : list)
        text += r.toString().toStdString() + "; ";
    return text.empty() ? "nothing" : text;
}

class TickRepaints : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        ui::applyFactory();
        ui::setLangEn (true);
        editor = std::make_unique<TolvexAudioProcessorEditor> (processor);
        editor->setSize (GetParam(), TolvexAudioProcessorEditor::heightFor (GetParam()));
        recorder = std::make_unique<RepaintRecorder> (*editor);
        // The first ticks show the read-out, the edges and the (empty) spectrum.
        for (int t = 0; t < kRestTicks; ++t)
            panel().refresh();
        recorder->clear();
    }

    void TearDown() override { recorder.reset(); }

    TolvexContent& panel() { return editor->content(); }

    // A component's bounds in the window's space.
    juce::Rectangle<int> inWindow (juce::Component& c) { return editor->getLocalArea (&c, c.getLocalBounds()); }
    juce::Rectangle<int> inWindow (juce::Rectangle<int> panelArea) { return editor->getLocalArea (&panel(), panelArea); }

    TolvexAudioProcessor processor;
    std::unique_ptr<TolvexAudioProcessorEditor> editor;
    std::unique_ptr<RepaintRecorder> recorder;
};

TEST_P (TickRepaints, NothingMovingRepaintsNothing)
{
    for (int t = 0; t < 40; ++t)
    {
        panel().refresh();
        ASSERT_TRUE (recorder->dirty().isEmpty()) << "tick " << t << ": " << describe (recorder->dirty());
    }
}

// One thing moves; the tick repaints exactly its area.
struct Exact
{
    const char* name;
    std::function<void (TolvexAudioProcessor&)> move;
    std::function<juce::Component& (TolvexContent&)> part; // null: the read-out line
};

class ExactRepaint : public TickRepaints
{
};

const juce::Rectangle<int> kReadoutLine { 758, 606, 216, 14 };

TEST_P (ExactRepaint, OnlyWhatMoved)
{
    const Exact cases[] {
        { "input meter", [] (TolvexAudioProcessor& p) { p.inPeakDb = -12.0f; }, [] (TolvexContent& c) -> juce::Component& { return c.meter (false); } },
        { "output meter", [] (TolvexAudioProcessor& p) { p.outPeakDb = 2.0f; }, [] (TolvexContent& c) -> juce::Component& { return c.meter (true); } },
        { "true peak", [] (TolvexAudioProcessor& p) { p.outTruePeakDb = -3.0f; }, nullptr },
        { "MIX knob", [] (TolvexAudioProcessor& p) { set (p, pid::mezcla, 40.0f); }, [] (TolvexContent& c) -> juce::Component& { return c.globalKnob (1); } },
        { "mid LEVEL knob", [] (TolvexAudioProcessor& p) { set (p, pid::band (1, "nivel"), -6.0f); },
          [] (TolvexContent& c) -> juce::Component& { return c.bandPanel (1).levelKnob(); } },
    };
    for (const auto& c : cases)
    {
        c.move (processor);
        panel().refresh();
        const auto expected = c.part != nullptr ? inWindow (c.part (panel())) : inWindow (kReadoutLine);
        EXPECT_EQ (recorder->dirty().getNumRectangles(), 1) << c.name << ": " << describe (recorder->dirty());
        EXPECT_EQ (recorder->dirty().getBounds(), expected) << c.name << ": " << describe (recorder->dirty());
        // Then it comes to rest again, or keeps to its own area while it falls.
        for (int t = 0; t < 200; ++t)
        {
            recorder->clear();
            panel().refresh();
            const auto& dirty = recorder->dirty();
            ASSERT_TRUE (dirty.isEmpty() || expected.contains (dirty.getBounds())) << c.name << ": " << describe (dirty);
        }
        EXPECT_TRUE (recorder->dirty().isEmpty()) << c.name << ": " << describe (recorder->dirty());
        recorder->clear();
    }
}

// A band's level moves only its curve's dot: a small area inside the view.
TEST_P (TickRepaints, ABandLevelRepaintsOnlyTheDot)
{
    auto& curve = panel().bandPanel (1).curveView();
    const float dot = 7.0f * (float) GetParam() / 1000.0f;
    for (const float level : { 0.3f, 0.6f, 0.0f })
    {
        processor.bandLevel[1] = level;
        panel().refresh();
        const auto dirty = recorder->dirty();
        EXPECT_TRUE (inWindow (curve).contains (dirty.getBounds())) << level << ": " << describe (dirty);
        for (const auto& r : dirty)
        {
            EXPECT_LE ((float) r.getWidth(), dot + 4.0f * (float) GetParam() / 1000.0f + 2.0f) << level << ": " << describe (dirty);
            EXPECT_LE ((float) r.getHeight(), dot + 4.0f * (float) GetParam() / 1000.0f + 2.0f) << level << ": " << describe (dirty);
        }
        EXPECT_FALSE (dirty.isEmpty()) << level;
        recorder->clear();
    }
}

// Sound in the analyser repaints inside the spectrum's plot, nothing else.
TEST_P (TickRepaints, TheSpectrumRepaintsWithinItsPlot)
{
    auto& view = panel().spectrumView();
    const auto plot = editor->getLocalArea (&view, view.plot().getSmallestIntegerContainer());
    queueNoise (processor, 4 * 1584);
    panel().refresh();
    EXPECT_FALSE (recorder->dirty().isEmpty());
    EXPECT_TRUE (plot.contains (recorder->dirty().getBounds())) << describe (recorder->dirty());
}

// A band edge moved by automation repaints the spectrum view and the range
// text of the bands it bounds.
TEST_P (TickRepaints, AnEdgeMovedFromOutsideRepaintsTheViewAndTheRanges)
{
    set (processor, pid::xhigh, 5000.0f);
    panel().refresh();
    const auto dirty = recorder->dirty();
    EXPECT_TRUE (dirty.containsRectangle (inWindow (panel().spectrumView()))) << describe (dirty);
    EXPECT_TRUE (dirty.intersects (inWindow (panel().bandPanel (2)))) << describe (dirty);
    EXPECT_FALSE (dirty.intersects (inWindow (panel().bandPanel (0)))) << describe (dirty);
}

INSTANTIATE_TEST_SUITE_P (Widths, TickRepaints, ::testing::Values (1000, 2000));
INSTANTIATE_TEST_SUITE_P (Widths, ExactRepaint, ::testing::Values (1000, 2000));
} // namespace
