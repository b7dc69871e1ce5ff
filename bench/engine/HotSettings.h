#pragma once

#include "Settings.h"

// The benchmarks' hot setting: every band driven hard with a blend of ADD and
// MELT, LIFT, SUB and the clipper on.
inline tx::Settings hotSettings(int curveType = 0)
{
    tx::Settings s;
    for (auto& b : s.band)
    {
        b.calor = 18.0;
        b.fundir = 0.5;
        b.par = 0.3;
        b.tipo = curveType;
    }
    s.band[0].sub = 0.5;
    s.levantar = 6.0;
    s.clip = true;
    return s;
}
