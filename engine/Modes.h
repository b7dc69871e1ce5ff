#pragma once

namespace tx
{

// Where in the stereo image a band saturates: 0 L/R, 1 M+S, 2 MID, 3 SIDE.
// The names read the same in both languages.
inline constexpr const char* kModoNombre[4] { "L/R", "M+S", "MID", "SIDE" };

inline constexpr const char* kModoTipEs[4] {
    "izquierda y derecha, como siempre",
    "mid y side, cada uno con su saturación",
    "solo el centro; los lados pasan limpios",
    "solo los lados; el centro pasa limpio",
};

inline constexpr const char* kModoTipEn[4] {
    "left and right, as usual",
    "mid and side, each saturated on its own",
    "only the center; the sides pass clean",
    "only the sides; the center passes clean",
};

} // namespace tx
