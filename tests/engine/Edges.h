#pragma once

#include "Settings.h"

// The five band edges of a crossover case, and a settings record with them.
namespace edgecases
{
struct Edges
{
    const char* name;
    double xlow, midFrom, midTo, xhigh, hiTo;
};

inline tx::Settings withEdges(const Edges& e)
{
    tx::Settings s;
    s.xlow = e.xlow;
    s.midFrom = e.midFrom;
    s.midTo = e.midTo;
    s.xhigh = e.xhigh;
    s.hiTo = e.hiTo;
    return s;
}
} // namespace edgecases
