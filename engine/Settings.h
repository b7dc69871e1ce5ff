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

inline bool operator==(const BandSettings& a, const BandSettings& b) noexcept
{
    return a.fundir == b.fundir && a.calor == b.calor && a.par == b.par && a.nivel == b.nivel && a.sub == b.sub
        && a.solo == b.solo && a.tipo == b.tipo && a.modo == b.modo;
}

// Field by field; a new field must join the comparison. The sizes tell of
// most new fields, but not of one that fits in padding (as fase did).
inline bool operator==(const Settings& a, const Settings& b) noexcept
{
    static_assert(sizeof(BandSettings) == 56 && sizeof(Settings) == 256, "compare every field");
    return a.xlow == b.xlow && a.midFrom == b.midFrom && a.midTo == b.midTo && a.xhigh == b.xhigh
        && a.hiTo == b.hiTo && a.entrada == b.entrada && a.mezcla == b.mezcla && a.dureza == b.dureza
        && a.techo == b.techo && a.levantar == b.levantar && a.delta == b.delta && a.clip == b.clip
        && a.fase == b.fase && a.band == b.band;
}

inline bool operator!=(const Settings& a, const Settings& b) noexcept { return !(a == b); }

} // namespace tx
