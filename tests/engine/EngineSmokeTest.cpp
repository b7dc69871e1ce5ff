/*
 * Checks that a default-constructed settings record has the expected crossover edges, full mix,
 * and each band with zero heat, first type and no solo.
 */
#include "Engine.h"

#include <gtest/gtest.h>

TEST(EngineSettings, DefaultRecordMatchesParameterDefaults)
{
    const tx::Settings s;
    EXPECT_EQ(s.xlow, 180.0);
    // By default midFrom equals xlow and midTo equals xhigh, so the edges are joined and no
    // unprocessed gap lies between bands.
    EXPECT_EQ(s.midFrom, 180.0);
    EXPECT_EQ(s.midTo, 3200.0);
    EXPECT_EQ(s.xhigh, 3200.0);
    EXPECT_EQ(s.hiTo, 20000.0);
    EXPECT_EQ(s.mezcla, 1.0);
    // Each band is checked, so any band that does not start neutral fails here.
    for (const auto& b : s.band)
    {
        EXPECT_EQ(b.calor, 0.0);
        EXPECT_EQ(b.tipo, 0);
        EXPECT_FALSE(b.solo);
    }
}
