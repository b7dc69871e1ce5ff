#pragma once

#include <array>
#include <cstddef>

// The 240 display bins of the spectrum: 1/24 octave each from 20 Hz to about
// 19.9 kHz. Each analysis frame maps the FFT magnitudes onto them; a bin
// jumps up to a louder level at once and otherwise falls by a fixed step.
class SpectrumBins
{
public:
    static constexpr int kCount = 240;
    static constexpr double kLowestHz = 20.0;
    static constexpr double kStepRatio = 1.029302236643492;   // 2^(1/24): one bin to the next
    static constexpr double kLowerRatio = 0.9856631986401876; // 2^(−1/48): lower edge / centre
    static constexpr double kUpperRatio = 1.0145453349375237; // 2^(1/48): upper edge / centre
    static constexpr double kFloorDb = -200.0;

    SpectrumBins();

    // Maps every bin onto the bins of an fftSize-point FFT at rate and puts
    // all values back to the floor.
    void reset (double rate, int fftSize) noexcept;

    // One frame: magnitudes[1 .. fftSize/2 − 1] in dB.
    void update (const double* magnitudes, double fallDb) noexcept;

    double centre (int index) const noexcept { return bins[(std::size_t) index].centre; }
    double value (int index) const noexcept { return bins[(std::size_t) index].value; }

private:
    // A bin at least one FFT bin wide takes the loudest FFT bin it spans,
    // magnitudes[first .. last]; a narrower one reads the straight line from
    // magnitudes[first] to magnitudes[first + 1] at its centre, frac of the way.
    struct Bin
    {
        double centre = 0.0, lower = 0.0, upper = 0.0;
        double value = kFloorDb;
        bool interpolate = false;
        int first = 1, last = 1;
        double frac = 0.0;
    };

    static void spanFftBins (Bin& bin, double fftBinHz, int half) noexcept;
    static void placeBetweenFftBins (Bin& bin, double fftBinHz, int half) noexcept;
    static double levelOf (const Bin& bin, const double* magnitudes) noexcept;

    std::array<Bin, kCount> bins;
};
