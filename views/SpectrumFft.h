#pragma once

#include <complex>
#include <vector>

// Forward complex FFT of a power-of-two size: iterative radix-2 decimation in
// time over a bit-reversed copy, X[k] = sum of x[n]·e^(−2πikn/N). The tables
// are built once per size; transforms allocate nothing.
class SpectrumFft
{
public:
    // Tables for size points (a power of two, at least 2). Allocates.
    void build (int size);

    int size() const noexcept { return (int) bitReversed.size(); }

    // In place on size() values.
    void transform (std::complex<double>* data) const noexcept;

private:
    void permute (std::complex<double>* data) const noexcept;
    void butterflies (std::complex<double>* data) const noexcept;

    std::vector<int> bitReversed;                // index n → n with its log2 N bits reversed
    std::vector<std::complex<double>> twiddles;  // e^(−2πik/N), k = 0 .. N/2 − 1
};
