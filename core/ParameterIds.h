#pragma once

#include <juce_core/juce_core.h>

// The parameter IDs: the plug-in's permanent vocabulary for automation, saved
// states, presets and editor attachments.
namespace pid
{
inline const juce::String xlow { "xlow" };
inline const juce::String xhigh { "xhigh" };
inline const juce::String midFrom { "mid_from" };
inline const juce::String midTo { "mid_to" };
inline const juce::String hiTo { "hi_to" };
inline const juce::String sub { "lo_sub" }; // global, though it carries the low band's prefix
inline const juce::String dureza { "dureza" };
inline const juce::String techo { "techo" };
inline const juce::String clip { "clip" };
inline const juce::String levantar { "levantar" };
inline const juce::String entrada { "entrada" };
inline const juce::String mezcla { "mezcla" };
inline const juce::String salida { "salida" };
inline const juce::String match { "match" };
inline const juce::String delta { "delta" };
inline const juce::String calidad { "calidad" };
inline const juce::String bypass { "bypass" };
inline const juce::String fase { "fase" }; // crossover phase: 0 "Mínima", 1 "Lineal"

inline constexpr const char* bandPrefix[3] { "lo_", "mid_", "hi_" };

// ID of one band's parameter: band 0..2 (callers pass constants or loop
// indices in range) followed by the suffix, e.g. band (2, "tipo") is "hi_tipo".
inline juce::String band (int bandIndex, const char* suffix)
{
    return juce::String (bandPrefix[bandIndex]) + suffix;
}
} // namespace pid

// Host-visible band names; parameter names are Spanish only.
inline constexpr const char* kBandName[3] { "Grave", "Medio", "Agudo" };
