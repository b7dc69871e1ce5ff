/*
 * Declares every host parameter with its ID, Spanish display name, range and default, through
 * small helpers that wrap the framework's parameter classes. The order of the add calls fixes each
 * parameter's index, so new parameters go at the end.
 */
#include "PluginProcessor.h"

#include "Modes.h"
#include "TipoCurva.h"

#include <cmath>

namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Every ID carries version hint 1.
juce::ParameterID idOf (const juce::String& id) { return { id, 1 }; }

void addFloat (Layout& layout, const juce::String& id, const juce::String& name, float start, float end, float def)
{
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (id), name, juce::NormalisableRange<float> (start, end), def));
}

// Band edges: the skew puts `centre` at the middle of the control. Computed in
// single precision so the mapping is the same on every build.
void addEdge (Layout& layout, const juce::String& id, const juce::String& name, float start, float end, float centre, float def)
{
    // The framework maps a control position p to start + (end - start) * p^(1/skew), so this skew
    // sends p = 0.5 to centre. For Corte bajo, (200 - 40) / (1000 - 40) = 1/6 gives a skew of
    // about 0.387.
    const float skew = std::log (0.5f) / std::log ((centre - start) / (end - start));
    layout.add (std::make_unique<juce::AudioParameterFloat> (idOf (id), name, juce::NormalisableRange<float> (start, end, 0.0f, skew), def));
}

void addBool (Layout& layout, const juce::String& id, const juce::String& name)
{
    // Every switch starts off.
    layout.add (std::make_unique<juce::AudioParameterBool> (idOf (id), name, false));
}

void addChoice (Layout& layout, const juce::String& id, const juce::String& name, const juce::StringArray& choices, int def)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (idOf (id), name, choices, def));
}

// Turns count UTF-8 strings from a table into choice names; the caller must pass the table's real
// size.
juce::StringArray texts (const char* const* table, int count)
{
    juce::StringArray result;
    for (int i = 0; i < count; ++i)
        result.add (juce::String::fromUTF8 (table[i]));
    return result;
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout TolvexAudioProcessor::createLayout()
{
    Layout layout;

    addEdge (layout, pid::xlow, "Corte bajo", 40.0f, 1000.0f, 200.0f, 180.0f);
    addEdge (layout, pid::xhigh, "Corte alto", 1000.0f, 12000.0f, 3500.0f, 3200.0f);
    addEdge (layout, pid::midFrom, "Medio desde", 20.0f, 8000.0f, 300.0f, 180.0f);
    addEdge (layout, pid::midTo, "Medio hasta", 40.0f, 16000.0f, 3000.0f, 3200.0f);
    addEdge (layout, pid::hiTo, "Agudo hasta", 1000.0f, 20000.0f, 8000.0f, 20000.0f);

    // Seven parameters per band, grouped by band: all of Grave's, then all of Medio's, then all of
    // Agudo's, each name prefixed with the band's name.
    for (int b = 0; b < 3; ++b)
    {
        const juce::String name (kBandName[b]);
        addFloat (layout, pid::band (b, "fundir"), name + " Fundir", 0.0f, 100.0f, 0.0f);
        addFloat (layout, pid::band (b, "calor"), name + " Calor", 0.0f, 24.0f, 0.0f);
        addFloat (layout, pid::band (b, "par"), name + " Par/Impar", 0.0f, 100.0f, 0.0f);
        addFloat (layout, pid::band (b, "nivel"), name + " Nivel", -12.0f, 12.0f, 0.0f);
        addBool (layout, pid::band (b, "solo"), name + " Solo");
        addChoice (layout, pid::band (b, "tipo"), name + " Tipo", texts (tx::kTipoEs, 10), 0);
        addChoice (layout, pid::band (b, "modo"), name + " M/S", texts (tx::kModoNombre, 4), 0);
    }

    // The global controls. Mezcla defaults to 100 and Calidad to index 1, "x2".
    addFloat (layout, pid::sub, "Grave Sub", 0.0f, 100.0f, 0.0f);
    addFloat (layout, pid::dureza, "Dureza", 0.0f, 100.0f, 0.0f);
    addFloat (layout, pid::techo, "Techo", -24.0f, 0.0f, 0.0f);
    addBool (layout, pid::clip, "Clip");
    addFloat (layout, pid::levantar, "Levantar", 0.0f, 12.0f, 0.0f);
    addFloat (layout, pid::entrada, "Entrada", -24.0f, 24.0f, 0.0f);
    addFloat (layout, pid::mezcla, "Mezcla", 0.0f, 100.0f, 100.0f);
    addFloat (layout, pid::salida, "Salida", -24.0f, 24.0f, 0.0f);
    addBool (layout, pid::match, "Level Match");
    addBool (layout, pid::delta, "Delta");
    addChoice (layout, pid::calidad, "Calidad", { "x1", "x2", "x4" }, 1);
    addBool (layout, pid::bypass, "Bypass");
    // Appended after the original 38, so no saved index moves.
    addChoice (layout, pid::fase, "Fase", { juce::String::fromUTF8 ("Mínima"), "Lineal" }, 0);

    return layout;
}
