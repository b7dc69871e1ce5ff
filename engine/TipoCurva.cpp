#include "TipoCurva.h"

namespace tx
{

double TipoCurva::bias0(int type) noexcept
{
    static constexpr double kBias0[numTypes] { 0.0, 0.35, 0.0, 0.1, 0.3, 0.12, 0.0, 0.0, 0.0, 0.0 };
    return type >= 0 && type < numTypes ? kBias0[type] : kBias0[cast];
}

double TipoCurva::evenOddScale(int type) noexcept
{
    // The knee curves get a smaller shift so that g'(b) stays well above 0
    // over the whole EVEN/ODD range.
    switch (type)
    {
        case quartz:
        case alloy: return 0.6;
        case steel: return 0.3;
        default: return 1.0;
    }
}

TipoCurva::Deviation TipoCurva::Deviation::at(int type, double e, double eta) noexcept
{
    Deviation v;
    v.type = std::clamp(type, 0, numTypes - 1);
    v.e = std::clamp(e, 0.0, 1.0);
    eta = std::clamp(eta, 0.0, 1.0);
    v.b = operatingPoint(v.type, v.e);
    v.gb = g(v.type, v.b);
    v.dgb = dg(v.type, v.b);
    v.invDgb = 1.0 / v.dgb;
    v.Gb = G(v.type, v.b);
    // The raw curve weighted 1 - eta plus the clip weighted eta, normalised
    // by the mix's slope at b: eta = 0 is the pure curve, eta = 1 the clip.
    v.r = eta <= 0.0 ? 1.0 : (1.0 - eta) * v.dgb / (eta + (1.0 - eta) * v.dgb);
    v.setSeries();
    return v;
}

void TipoCurva::Deviation::setSeries() noexcept
{
    // Not where two pieces of the curve meet within reach of b: there g''
    // or g''' jumps (SPARK's and EMBER's halves at 0, the knees of QUARTZ,
    // ALLOY at +-1 and STEEL at +-kAcero).
    constexpr double h = 1e-4;
    const double joint = type == ember || type == spark ? 0.0
                       : type == quartz || type == alloy ? 1.0
                       : type == steel ? kAcero
                       : -1.0; // smooth everywhere
    seriesHolds = joint < 0.0 || std::abs(std::abs(b) - joint) > 2.0 * h;
    seriesReach = !seriesHolds ? -1.0 : type == cast ? kCastSeriesReach : kSeriesReach;
    s = {};
    if (type == cast)
    {
        // tanh(b + u) = sum of a_n u^n, from tanh' = 1 - tanh^2:
        // (n + 1) a_(n+1) = [n = 0] - sum over i <= n of a_i a_(n-i).
        std::array<double, kSeriesTerms + 2> a {};
        a[0] = gb;
        for (std::size_t n = 0; n + 1 < a.size(); ++n)
        {
            double square = 0.0;
            for (std::size_t i = 0; i <= n; ++i)
                square += a[i] * a[n - i];
            a[n + 1] = ((n == 0 ? 1.0 : 0.0) - square) / (double) (n + 1);
        }
        for (std::size_t n = 0; n < s.size(); ++n)
            s[n] = a[n + 2] * invDgb;
        return;
    }
    // g'' and g''' at b from differences of g' over steps of h.
    const double below = dg(type, b - h);
    const double above = dg(type, b + h);
    s[0] = (above - below) / (2.0 * h) * invDgb / 2.0;
    s[1] = (above - 2.0 * dgb + below) / (h * h) * invDgb / 6.0;
}

} // namespace tx
