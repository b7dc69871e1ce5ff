#include "SpectrumFft.h"

#include <cmath>
#include <utility>

namespace
{
constexpr double kPi = 3.14159265358979323846;

int log2Of (int size) noexcept
{
    int bits = 0;
    while ((1 << bits) < size)
        ++bits;
    return bits;
}

int reverseBits (int index, int bits) noexcept
{
    int reversed = 0;
    for (int b = 0; b < bits; ++b)
        reversed |= ((index >> b) & 1) << (bits - 1 - b);
    return reversed;
}
} // namespace

void SpectrumFft::build (int size)
{
    const int bits = log2Of (size);
    bitReversed.resize ((size_t) size);
    for (int n = 0; n < size; ++n)
        bitReversed[(size_t) n] = reverseBits (n, bits);

    twiddles.resize ((size_t) size / 2);
    for (int k = 0; k < size / 2; ++k)
        twiddles[(size_t) k] = std::polar (1.0, -2.0 * kPi * k / size);
}

void SpectrumFft::transform (std::complex<double>* data) const noexcept
{
    permute (data);
    butterflies (data);
}

void SpectrumFft::permute (std::complex<double>* data) const noexcept
{
    const int n = size();
    for (int i = 0; i < n; ++i)
    {
        const int j = bitReversed[(size_t) i];
        if (i < j)
            std::swap (data[i], data[j]);
    }
}

// Stages of 2, 4, …, N points; a stage of 2·half points uses every
// (N / 2·half)-th twiddle. The arithmetic works on the real and imaginary
// parts as plain doubles (the layout std::complex guarantees): building
// complex temporaries made GCC go through the stack and stall.
void SpectrumFft::butterflies (std::complex<double>* data) const noexcept
{
    const int n = size();
    auto* x = reinterpret_cast<double*> (data);
    for (int half = 1; half < n; half *= 2)
    {
        const int stride = n / (2 * half);
        for (int start = 0; start < n; start += 2 * half)
            for (int k = 0; k < half; ++k)
            {
                const double wr = twiddles[(size_t) (k * stride)].real();
                const double wi = twiddles[(size_t) (k * stride)].imag();
                double* top = x + 2 * (start + k);
                double* bottom = x + 2 * (start + k + half);
                const double pr = bottom[0] * wr - bottom[1] * wi;
                const double pi = bottom[0] * wi + bottom[1] * wr;
                bottom[0] = top[0] - pr;
                bottom[1] = top[1] - pi;
                top[0] += pr;
                top[1] += pi;
            }
    }
}
