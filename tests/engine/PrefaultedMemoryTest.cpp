/*
 * Checks that PrefaultedArray hands out zeroed memory whose pages are already resident, and that
 * it copies and moves correctly. Residency is read with mincore, and faults with the thread's
 * minor-fault count, both Linux calls. They are taken around a pass that touches one element per
 * page.
 */
#include "PrefaultedMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace
{

// Counts for this thread only, so faults taken by other threads do not enter the measurement.
long minorFaults()
{
    rusage usage {};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Pages of [data, data + bytes) the system holds in memory now.
std::size_t residentPages(const void* data, std::size_t bytes)
{
    const auto page = (std::uintptr_t) sysconf(_SC_PAGESIZE);
    // mincore needs a page-aligned start, so the range is widened to whole pages: 8192 bytes
    // starting 16 bytes into a 4096-byte page span three pages. Bit 0 of each flag marks
    // residency, and a failed call reports 0.
    const auto first = (std::uintptr_t) data / page * page;
    const auto last = ((std::uintptr_t) data + bytes + page - 1) / page * page;
    std::vector<unsigned char> flags((last - first) / page);
    if (mincore((void*) first, last - first, flags.data()) != 0)
        return 0;
    return (std::size_t) std::count_if(flags.begin(), flags.end(), [](unsigned char f) { return (f & 1) != 0; });
}

TEST(PrefaultedMemory, LargeBlocksArePresentAndZeroBeforeTheFirstTouch)
{
    // 2 MB of doubles: 512 pages that would each fault on first touch.
    constexpr std::size_t kCount = 256 * 1024;
    tx::PrefaultedArray<double> array(kCount);
    double* block = array.data();
    const std::size_t pages = residentPages(block, kCount * sizeof(double));
    const long before = minorFaults();
    double sum = 0.0;
    // A stride of 512 doubles is 4096 bytes, so this does one read and one write per page on 4 KiB
    // pages; the read shows the page starts at zero.
    for (std::size_t i = 0; i < kCount; i += 512)
    {
        sum += block[i];
        block[i] = 1.0;
    }
    const long faults = minorFaults() - before;

    // An exact match needs the block to start on a page boundary; otherwise the rounding counts
    // one extra page.
    EXPECT_EQ(pages, kCount * sizeof(double) / (std::size_t) sysconf(_SC_PAGESIZE));
    // Without prefaulting, the 512 touches would each fault; the small allowance absorbs faults
    // from elsewhere in the thread.
    EXPECT_LT(faults, 8);
    EXPECT_EQ(sum, 0.0);
}

TEST(PrefaultedMemory, ArraysOfEverySizeStartAtZeroCopyAndMove)
{
    // kLeast is in bytes, so the counts around it test both sides of that threshold, alongside
    // empty, tiny and large arrays.
    for (const std::size_t count : { std::size_t { 0 }, std::size_t { 3 },
                                     tx::prefaulted::kLeast / sizeof(double) - 1,
                                     tx::prefaulted::kLeast / sizeof(double), std::size_t { 300000 } })
    {
        SCOPED_TRACE(count);
        // A block of the same size freed dirty just before: the heap hands
        // small ones straight back.
        {
            tx::PrefaultedArray<double> used(count);
            std::fill(used.begin(), used.end(), -1.0);
        }
        tx::PrefaultedArray<double> v(count);
        ASSERT_EQ(v.size(), count);
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](double x) { return x == 0.0; }));
        for (std::size_t i = 0; i < count; ++i)
            v[i] = (double) i;
        // Assigning into an array of another size checks that copy assignment resizes; filling v
        // afterwards shows the copy has its own storage.
        tx::PrefaultedArray<double> copy(3);
        copy = v;
        std::fill(v.begin(), v.end(), -1.0);
        tx::PrefaultedArray<double> moved = std::move(copy);
        ASSERT_EQ(moved.size(), count);
        for (std::size_t i = 0; i < count; ++i)
            ASSERT_EQ(moved[i], (double) i);
        // Move assignment into an array of a different size must take over the moved array's size
        // and contents.
        tx::PrefaultedArray<double> other(2);
        other = std::move(moved);
        ASSERT_EQ(other.size(), count);
        if (count > 0)
        {
            EXPECT_EQ(other[count - 1], (double) (count - 1));
        }
    }
}

} // namespace
