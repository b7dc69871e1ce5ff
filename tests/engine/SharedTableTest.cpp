/*
 * Checks that tx::sharedTable hands back the same table for a size while any holder keeps it, and
 * builds a new one through the given function once all holders let go. A builder call counter,
 * reset at the start of each test, shows how many builds happened.
 */
#include "SharedTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

// Atomic because the second test calls the builder from several threads at once.
std::atomic<int> builds { 0 };

std::vector<int> countUpTo(int size)
{
    ++builds;
    std::vector<int> values((std::size_t) size);
    for (int i = 0; i < size; ++i)
        values[(std::size_t) i] = i;
    return values;
}

TEST(SharedTable, OneTablePerSizeWhileAnyoneHoldsIt)
{
    builds = 0;
    auto a = tx::sharedTable(16, &countUpTo);
    auto b = tx::sharedTable(16, &countUpTo);
    auto c = tx::sharedTable(32, &countUpTo);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    // Two builds: one for size 16, shared by a and b, and one for size 32.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(a->size(), 16u);
    EXPECT_EQ(c->back(), 31);

    // Once the last holder lets go, the next request builds it afresh.
    a.reset();
    b.reset();
    // c still holds the 32 table, but nothing holds a 16 table any more.
    auto d = tx::sharedTable(16, &countUpTo);
    EXPECT_EQ(builds, 3);
    EXPECT_EQ(d->back(), 15);
}

TEST(SharedTable, InstancesPreparingTogetherBuildItOnce)
{
    builds = 0;
    std::vector<std::shared_ptr<const std::vector<int>>> held(8);
    std::vector<std::thread> threads;
    for (auto& h : held)
        threads.emplace_back([&h] { h = tx::sharedTable(64, &countUpTo); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(builds, 1);
    for (const auto& h : held)
        EXPECT_EQ(h.get(), held[0].get());
}

} // namespace
