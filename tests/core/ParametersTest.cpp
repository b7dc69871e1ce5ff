/*
 * Checks the processor's parameters as a host sees them, including their count, order, ids, names,
 * ranges and defaults against the kParams table. It also covers the skew of the band-edge
 * frequencies, the choice texts, the pid::band helper and the rounding of choices. Two
 * readSettings tests check how raw parameter values become the settings struct: percentages become
 * fractions, dB and Hz values pass through, switches turn on only above one half, and choices are
 * truncated to whole indices.
 */
#include "ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace testsupport;

namespace
{
// The expected host view of one parameter: its id, its UTF-8 display name, and the range start,
// range end and default in the parameter's own units.
struct ParamRow
{
    const char* id;
    const char* name;
    float start, end, def;
};

// The host's view of every parameter, in host order.
const ParamRow kParams[] {
    { "xlow", "Corte bajo", 40, 1000, 180 },
    { "xhigh", "Corte alto", 1000, 12000, 3200 },
    { "mid_from", "Medio desde", 20, 8000, 180 },
    { "mid_to", "Medio hasta", 40, 16000, 3200 },
    { "hi_to", "Agudo hasta", 1000, 20000, 20000 },
    { "lo_fundir", "Grave Fundir", 0, 100, 0 },
    { "lo_calor", "Grave Calor", 0, 24, 0 },
    { "lo_par", "Grave Par/Impar", 0, 100, 0 },
    { "lo_nivel", "Grave Nivel", -12, 12, 0 },
    { "lo_solo", "Grave Solo", 0, 1, 0 },
    { "lo_tipo", "Grave Tipo", 0, 9, 0 },
    { "lo_modo", "Grave M/S", 0, 3, 0 },
    { "mid_fundir", "Medio Fundir", 0, 100, 0 },
    { "mid_calor", "Medio Calor", 0, 24, 0 },
    { "mid_par", "Medio Par/Impar", 0, 100, 0 },
    { "mid_nivel", "Medio Nivel", -12, 12, 0 },
    { "mid_solo", "Medio Solo", 0, 1, 0 },
    { "mid_tipo", "Medio Tipo", 0, 9, 0 },
    { "mid_modo", "Medio M/S", 0, 3, 0 },
    { "hi_fundir", "Agudo Fundir", 0, 100, 0 },
    { "hi_calor", "Agudo Calor", 0, 24, 0 },
    { "hi_par", "Agudo Par/Impar", 0, 100, 0 },
    { "hi_nivel", "Agudo Nivel", -12, 12, 0 },
    { "hi_solo", "Agudo Solo", 0, 1, 0 },
    { "hi_tipo", "Agudo Tipo", 0, 9, 0 },
    { "hi_modo", "Agudo M/S", 0, 3, 0 },
    { "lo_sub", "Grave Sub", 0, 100, 0 },
    { "dureza", "Dureza", 0, 100, 0 },
    { "techo", "Techo", -24, 0, 0 },
    { "clip", "Clip", 0, 1, 0 },
    { "levantar", "Levantar", 0, 12, 0 },
    { "entrada", "Entrada", -24, 24, 0 },
    { "mezcla", "Mezcla", 0, 100, 100 },
    { "salida", "Salida", -24, 24, 0 },
    { "match", "Level Match", 0, 1, 0 },
    { "delta", "Delta", 0, 1, 0 },
    { "calidad", "Calidad", 0, 2, 1 },
    { "bypass", "Bypass", 0, 1, 0 },
    { "fase", "Fase", 0, 1, 0 },
};
} // namespace

TEST (Parameters, HostSeesAllParametersInOrderWithNamesRangesAndDefaults)
{
    TolvexAudioProcessor p;
    const auto& params = p.getParameters();
    // The count is checked first, so that indexing kParams with i below stays in range.
    ASSERT_EQ (params.size(), (int) std::size (kParams));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& row = kParams[i];
        // getParameters returns base-class pointers, and only ranged parameters expose the range
        // and id checked here.
        auto* param = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        SCOPED_TRACE (row.id);
        EXPECT_EQ (param->paramID, row.id);
        EXPECT_EQ (param->getParameterIndex(), i);
        // A length limit of 100 returns the whole name rather than a shortened one.
        EXPECT_EQ (param->getName (100), juce::String::fromUTF8 (row.name));
        EXPECT_EQ (param->getVersionHint(), 1);
        EXPECT_EQ (param->getLabel(), "");
        EXPECT_TRUE (param->isAutomatable());
        EXPECT_FLOAT_EQ (param->getNormalisableRange().start, row.start);
        EXPECT_FLOAT_EQ (param->getNormalisableRange().end, row.end);
        // The default is stored normalised, so it is converted back to units before the
        // comparison; for mezcla, this gives 100.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (param->getDefaultValue()), row.def);
        // The raw value of a freshly built processor must also equal the default.
        EXPECT_FLOAT_EQ (getParam (p, row.id), row.def);
    }
}

TEST (Parameters, BandEdgesPutTheirCentreAtMidTravel)
{
    TolvexAudioProcessor p;
    // convertFrom0to1 (0.5) gives the value at mid travel. For xlow, whose range is 40 to 1000,
    // that is 200 Hz.
    const std::pair<const char*, float> centres[] { { "xlow", 200 }, { "xhigh", 3500 }, { "mid_from", 300 }, { "mid_to", 3000 }, { "hi_to", 8000 } };
    for (auto [id, centre] : centres)
    {
        SCOPED_TRACE (id);
        auto* param = p.apvts.getParameter (id);
        // The tolerance is relative: 1e-5 of the centre, so 0.002 Hz for xlow.
        EXPECT_NEAR (param->convertFrom0to1 (0.5f), centre, centre * 1e-5f);
    }
    // Solving 40 + 960 * 0.5^(1/skew) = 200 gives 0.5^(1/skew) = 1/6, so skew = 1 / log2 6 ≈
    // 0.386853.
    EXPECT_NEAR (p.apvts.getParameter ("xlow")->getNormalisableRange().skew, 0.38685280f, 1e-7f);
}

TEST (Parameters, ChoiceTextsAndIdHelpers)
{
    TolvexAudioProcessor p;
    // Band index 2 takes the prefix "hi_".
    EXPECT_EQ (pid::band (2, "tipo"), "hi_tipo");
    EXPECT_EQ (p.apvts.getParameter (pid::band (2, "tipo"))->getName (100), "Agudo Tipo");
    EXPECT_EQ (p.apvts.getParameter ("mid_modo")->getName (100), "Medio M/S");

    // The cast reaches the choice list; the ASSERT stops the test before a null pointer is
    // dereferenced.
    auto* tipo = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("lo_tipo"));
    ASSERT_NE (tipo, nullptr);
    // fromUTF8 is needed because the expected texts contain accented letters.
    EXPECT_EQ (tipo->choices.joinIntoString (","), juce::String::fromUTF8 ("COLADA,ESTAÑO,CUARZO,NÚCLEO,BRASA,LLAMA,DOBLEZ,CHISPA,ALEACIÓN,ACERO"));
    auto* modo = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("hi_modo"));
    EXPECT_EQ (modo->choices.joinIntoString (","), "L/R,M+S,MID,SIDE");
    auto* calidad = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("calidad"));
    EXPECT_EQ (calidad->choices.joinIntoString (","), "x1,x2,x4");
    auto* fase = dynamic_cast<juce::AudioParameterChoice*> (p.apvts.getParameter ("fase"));
    ASSERT_NE (fase, nullptr);
    EXPECT_EQ (fase->choices.joinIntoString (","), juce::String::fromUTF8 ("Mínima,Lineal"));

    // The host's bypass control and the "bypass" parameter must be the same object.
    EXPECT_EQ (p.getBypassParameter(), p.apvts.getParameter ("bypass"));
}

TEST (Parameters, ChoiceBetweenEntriesRoundsToAWholeIndex)
{
    TolvexAudioProcessor p;
    auto* tipo = p.apvts.getParameter ("mid_tipo");
    tipo->setValueNotifyingHost (0.48f); // between entries 4 and 5 of 0..9
    const float raw = getParam (p, "mid_tipo");
    // 0.48 of the range 0..9 is 4.32, which the choice stores as the whole index 4.
    EXPECT_EQ (raw, std::round (raw));
    EXPECT_EQ (raw, 4.0f);
}

TEST (ReadSettings, ConvertsUnitsAndTruncatesChoices)
{
    TolvexAudioProcessor p;
    // setParam works in the parameter's own units, so mezcla 40 means 40 %.
    setParam (p, "mezcla", 40);
    setParam (p, "dureza", 25);
    setParam (p, "entrada", -6);
    setParam (p, "techo", -3);
    setParam (p, "levantar", 4);
    setParam (p, "lo_sub", 50);
    setParam (p, "mid_fundir", 75);
    setParam (p, "mid_par", 10);
    setParam (p, "mid_calor", 9);
    setParam (p, "hi_nivel", -4);
    setParam (p, "hi_tipo", 9);
    setParam (p, "hi_modo", 3);
    setParam (p, "delta", 1);
    setParam (p, "xlow", 250);
    // fase is checked at its default of 0 first, so the later 1 can only come from the change.
    EXPECT_EQ (p.readSettings().fase, 0);
    setParam (p, "fase", 1);

    const auto s = p.readSettings();
    // Percentage parameters arrive as fractions, so 40 becomes 0.4 and 25 becomes 0.25. dB values
    // pass through unchanged.
    EXPECT_DOUBLE_EQ (s.mezcla, 0.4);
    EXPECT_DOUBLE_EQ (s.dureza, 0.25);
    EXPECT_DOUBLE_EQ (s.entrada, -6.0);
    EXPECT_DOUBLE_EQ (s.techo, -3.0);
    EXPECT_DOUBLE_EQ (s.levantar, 4.0);
    // The value makes a round trip through the skewed normalised range, so only closeness is
    // checked.
    EXPECT_NEAR (s.xlow, 250.0, 1e-3);
    EXPECT_TRUE (s.delta);
    EXPECT_FALSE (s.clip);
    EXPECT_DOUBLE_EQ (s.band[0].sub, 0.5);
    EXPECT_EQ (s.band[1].sub, 0.0); // only the low band carries SUB
    EXPECT_EQ (s.band[2].sub, 0.0);
    EXPECT_DOUBLE_EQ (s.band[1].fundir, 0.75);
    // A tolerance is used because 10 % reaches 0.1 through float arithmetic.
    EXPECT_NEAR (s.band[1].par, 0.1, 1e-7);
    EXPECT_DOUBLE_EQ (s.band[1].calor, 9.0);
    EXPECT_DOUBLE_EQ (s.band[2].nivel, -4.0);
    EXPECT_EQ (s.band[2].tipo, 9);
    EXPECT_EQ (s.band[2].modo, 3);
    EXPECT_EQ (s.fase, 1);
}

// Writing through getRawParameterValue skips the parameter's own snapping, so readSettings sees
// the stored value exactly.
TEST (ReadSettings, SwitchesAreOnOnlyAboveOneHalf)
{
    TolvexAudioProcessor p;
    // Raw values are written directly here, as a host could leave them between
    // the two states of a switch.
    auto* clip = p.apvts.getRawParameterValue ("clip");
    clip->store (0.5f);
    // Exactly one half counts as off; the switch is on only strictly above it.
    EXPECT_FALSE (p.readSettings().clip);
    clip->store (0.51f);
    EXPECT_TRUE (p.readSettings().clip);

    auto* tipo = p.apvts.getRawParameterValue ("lo_tipo");
    tipo->store (9.7f);
    // 9.7 becomes 9, so the value is truncated rather than rounded, which would leave the range
    // 0..9.
    EXPECT_EQ (p.readSettings().band[0].tipo, 9);
    tipo->store (-0.5f);
    // -0.5 becomes 0, which is consistent with truncation toward zero.
    EXPECT_EQ (p.readSettings().band[0].tipo, 0);
}
