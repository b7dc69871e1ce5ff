#pragma once

#include "Texts.h"

// The tooltip texts of the editor, Spanish and English side by side. Each
// constant keeps its two halves apart: the knobs (the rows marked "knob")
// append their interaction hint to each half before joining them; everything
// else shows both().
namespace ui::tips
{
struct Text
{
    const char* es;
    const char* en;

    // The two-language tooltip (Spanish, U+001F, English).
    juce::String both() const { return ui::tip (es, en); }
};

// The spectrum view with its band-edge handles.
inline constexpr Text spectrum {
    "Espectro de la salida. Arrastra los bordes de las bandas; con Shift, separa dos bandas pegadas: lo que queda entre ellas sale sin procesar. Doble clic en un borde para escribir la frecuencia.",
    "Output spectrum. Drag the band edges; with Shift, pull two joined bands apart: what lies between them passes unprocessed. Double-click an edge to type the frequency." };
// INPUT knob.
inline constexpr Text input {
    "Ganancia antes de las bandas: empuja todo contra la curva.",
    "Gain before the bands: pushes everything into the curve." };
// MIX knob.
inline constexpr Text mix {
    "Seco / procesado. El seco pasa por los mismos cortes: en paralelo no hay filtro peine.",
    "Dry / processed. The dry signal goes through the same crossovers: no comb filtering in parallel." };
// OUTPUT knob.
inline constexpr Text output {
    "Ganancia de salida.",
    "Output gain." };
// HARDNESS knob.
inline constexpr Text hardness {
    "Forma de la curva de todas las bandas: 0 = tanh suave (armónicos que caen rápido); 100 % = clip duro (reparto ancho y parejo).",
    "Curve shape for every band: 0 = soft tanh (harmonics fall fast); 100 % = hard clip (wide, even spread)." };
// CEILING knob.
inline constexpr Text ceiling {
    "Techo del recorte final (con CLIP encendido). Recorta lo procesado, no el seco.",
    "Ceiling of the final clipper (with CLIP on). Clips the processed signal, not the dry one." };
// LIFT knob.
inline constexpr Text lift {
    "Sube lo flojo más que lo fuerte, en cada banda: desde −6 dBFS hacia abajo, hasta estos dB. No sube el ruido de fondo.",
    "Lifts the quiet parts more than the loud ones, per band: from −6 dBFS down, up to these dB. Leaves the noise floor alone." };
// CLIP button.
inline constexpr Text clip {
    "Recorte suave al final, con su TECHO: solo roza la cresta.",
    "Soft clipper at the end, with its CEILING: it only grazes the peaks." };
// DELTA button.
inline constexpr Text delta {
    "Escuchar solo lo que añade o quita Tolvex (procesado − seco).",
    "Listen only to what Tolvex adds or removes (processed − dry)." };
// BYPASS button.
inline constexpr Text bypass {
    "Bypass: sale la entrada tal cual (con la misma latencia), con un fundido de 10 ms.",
    "Bypass: the input comes out untouched (same latency), with a 10 ms fade." };
// LEVEL MATCH button.
inline constexpr Text levelMatch {
    "Iguala la sonoridad de la salida con la de la entrada, para comparar sin que engañe el volumen.",
    "Matches the output loudness to the input, so louder does not fool you." };
// The three quality buttons x1, x2 and x4 share one text.
inline constexpr Text quality {
    "CALIDAD: sobremuestreo de la curva. x1 sin latencia; x2 y x4 con filtros de fase lineal (menos aliasing, algo de latencia).",
    "QUALITY: oversampling of the curve. x1 has no latency; x2 and x4 use linear-phase filters (less aliasing, some latency)." };
// The crossover-phase switch of the header ("fase"), with what it costs.
inline constexpr Text phase {
    "FASE LINEAL: las bandas se separan sin desfase; con las bandas en reposo la salida es la entrada exacta. "
    "Cuesta latencia: 5120 muestras a 44,1 y 48 kHz (116 y 107 ms), 10240 a 88,2 y 96 kHz, 20480 a 176,4 y 192 kHz, "
    "más la de x2 o x4; y algo más de CPU. Apagada: fase mínima, sin latencia propia.",
    "LINEAR PHASE: the bands split without phase shift; with the bands at rest the output is exactly the input. "
    "It costs latency: 5120 samples at 44.1 and 48 kHz (116 and 107 ms), 10240 at 88.2 and 96 kHz, 20480 at 176.4 and 192 kHz, "
    "plus that of x2 or x4; and some more CPU. Off: minimum phase, no latency of its own." };
// The language button of the header.
inline constexpr Text language {
    "Idioma de la interfaz",
    "Interface language" };
// The tooltip switch (the component named "tips").
inline constexpr Text tipsSwitch {
    "Enciende o apaga estas ayudas.",
    "Turn these hints on or off." };
// The presets button.
inline constexpr Text presets {
    "Presets: Init, los tuyos, guardar y abrir la carpeta.",
    "Presets: Init, yours, save and open the folder." };
// Compare slot A.
inline constexpr Text settingA {
    "Ajuste A (para comparar con B)",
    "Setting A (to compare with B)" };
// Compare slot B.
inline constexpr Text settingB {
    "Ajuste B: empieza como A",
    "Setting B: starts as A" };
// Undo button.
inline constexpr Text undo {
    "Deshacer (Ctrl + Z)",
    "Undo (Ctrl + Z)" };
// Redo button.
inline constexpr Text redo {
    "Rehacer (Ctrl + Y)",
    "Redo (Ctrl + Y)" };
// ADD/MELT knob of each band.
inline constexpr Text melt {
    "AÑADIR: la banda queda intacta y se le suman los armónicos (excitador). FUNDIR: la banda entera pasa por la curva (saturador).",
    "ADD: the band stays intact and the harmonics are added (exciter). MELT: the whole band goes through the curve (saturator)." };
// HEAT knob of each band.
inline constexpr Text heat {
    "Cuánto empuja la banda contra la curva. 0 = apagado.",
    "How hard the band is pushed into the curve. 0 = off." };
// EVEN/ODD knob of each band.
inline constexpr Text evenOdd {
    "Asimetría de la curva: 0 = solo armónicos impares; al subir aparecen los pares.",
    "Curve asymmetry: 0 = odd harmonics only; turning it up brings in the even ones." };
// LEVEL knob of each band.
inline constexpr Text level {
    "Nivel de la banda procesada.",
    "Level of the processed band." };
// SUB knob.
inline constexpr Text sub {
    "Octava inferior sintetizada (en mono). 100 % = a la altura de la banda grave.",
    "Synthesized octave below (mono). 100 % = as loud as the low band." };
// SOLO button of each band.
inline constexpr Text solo {
    "Escuchar solo esta banda (también con DELTA).",
    "Listen to this band only (also with DELTA)." };
// Curve-type button of each band.
inline constexpr Text type {
    "Tipo de saturación de esta banda.",
    "Saturation type for this band." };
// Stereo-mode button of each band.
inline constexpr Text mode {
    "Dónde satura esta banda: L/R, mid y side por separado, solo mid o solo side.",
    "Where this band saturates: L/R, mid and side separately, mid only or side only." };

// Every text above, for code that walks them all.
inline constexpr const Text* kAll[] = {
    &spectrum, &input, &mix, &output, &hardness, &ceiling, &lift, &clip, &delta, &bypass,
    &levelMatch, &quality, &language, &tipsSwitch, &presets, &settingA, &settingB, &undo, &redo,
    &melt, &heat, &evenOdd, &level, &sub, &solo, &type, &mode
};
} // namespace ui::tips
