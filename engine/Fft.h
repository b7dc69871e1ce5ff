#pragma once

#include "PrefaultedMemory.h"
#include "Simd.h"

#include <memory>

namespace tx
{

// Complex transforms of one power-of-two size on split arrays (real parts in
// one, imaginary parts in another), for fast convolution. The forward
// transform leaves the spectrum in bit-reversed order and the inverse one
// takes it in that order, so neither spends a pass reordering: a filter that
// multiplies the spectrum bin by bin only needs its own values in the same
// order (binOfSlot() names the bin at each position). prepare() allocates;
// the transforms do not. Both run in the widest instruction set available
// unless a level is given; every level gives the same bits.
class Fft
{
public:
    // size: a power of two, at least 4.
    void prepare(int size, simd::Level level = simd::available());

    int size() const noexcept { return n; }

    // The frequency bin (0 .. size - 1) held at position `slot` of a spectrum.
    int binOfSlot(int slot) const noexcept { return tables->bitReversed[(std::size_t) slot]; }

    // In place: time signal in natural order -> spectrum in bit-reversed order.
    void forward(double* re, double* im) const noexcept { (this->*forwardRun)(re, im); }

    // In place: spectrum in bit-reversed order -> time signal in natural
    // order, not scaled (a forward and an inverse transform multiply by size()).
    void inverse(double* re, double* im) const noexcept { (this->*inverseRun)(re, im); }

private:
    using Run = void (Fft::*)(double*, double*) const noexcept;
    [[gnu::always_inline]] inline void forwardStages(double* re, double* im) const noexcept;
    [[gnu::always_inline]] inline void inverseStages(double* re, double* im) const noexcept;
    void forwardBaseline(double* re, double* im) const noexcept;
    void inverseBaseline(double* re, double* im) const noexcept;
    [[gnu::target("avx2")]] void forwardAvx2(double* re, double* im) const noexcept;
    [[gnu::target("avx2")]] void inverseAvx2(double* re, double* im) const noexcept;

    // What a size's transforms read, shared by every transform of that size.
    struct Tables
    {
        // The twiddle factors of every stage side by side: the stage whose
        // butterflies span h samples uses entries h .. 2h - 1 (e^(-i pi k / h)).
        PrefaultedArray<double> twiddleRe, twiddleIm;
        PrefaultedArray<int> bitReversed;
    };
    static Tables makeTables(int size);

    Run forwardRun = &Fft::forwardBaseline;
    Run inverseRun = &Fft::inverseBaseline;
    int n = 0;
    std::shared_ptr<const Tables> tables;
};

} // namespace tx
