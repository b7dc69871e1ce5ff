#pragma once

#include <array>

namespace tx
{

// One band's controls, in the engine's working units. A faithful copy of the
// parameters: clamping is the engine's business.
struct BandSettings
{
    double fundir = 0.0; // MELT amount 0..1 (0 = pure ADD)
    double calor = 0.0;  // HEAT, dB
    double par = 0.0;    // EVEN/ODD 0..1
    double nivel = 0.0;  // LEVEL, dB
    double sub = 0.0;    // SUB amount 0..1, low band only
    bool solo = false;
    int tipo = 0;        // curve type 0..9
    int modo = 0;        // stereo mode 0..3: L/R, M+S, MID, SIDE
};

// Snapshot of every parameter the engine needs, taken once per block on the
// audio thread and copied into the engine before it runs.
struct Settings
{
    double xlow = 180.0;
    double midFrom = 180.0;
    double midTo = 3200.0;
    double xhigh = 3200.0;
    double hiTo = 20000.0;
    double entrada = 0.0;  // input drive, dB
    double mezcla = 1.0;   // processed share 0..1
    double dureza = 0.0;   // hardness 0..1
    double techo = 0.0;    // clipper ceiling, dB
    double levantar = 0.0; // maximum lift, dB
    bool delta = false;
    bool clip = false;
    int fase = 0;          // crossover phase: 0 minimum, 1 linear (taken at reset)
    std::array<BandSettings, 3> band {};
};

} // namespace tx
