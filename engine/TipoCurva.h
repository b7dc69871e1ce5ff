#pragma once

#include "LogCosh.h"
#include "Pair.h"
#include "PairMath.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace tx
{

// Curve-type names and one-line descriptions, indexed by type 0..9 (UTF-8).
inline constexpr const char* kTipoEs[10] {
    "COLADA", "ESTAÑO", "CUARZO", "NÚCLEO", "BRASA",
    "LLAMA", "DOBLEZ", "CHISPA", "ALEACIÓN", "ACERO",
};

inline constexpr const char* kTipoEn[10] {
    "CAST", "TIN", "QUARTZ", "CORE", "EMBER",
    "FLAME", "FOLD", "SPARK", "ALLOY", "STEEL",
};

inline constexpr const char* kTipoTipEs[10] {
    "la curva de siempre: redonda; PAR/IMPAR añade pares",
    "suave, sobre todo 2.º armónico",
    "limpia hasta el codo y brillante: impares altos",
    "transformador: codo largo, armónicos medios",
    "triodo: asimétrica, pares cálidos",
    "pentodo: codo más firme, más impares",
    "pliega la onda: metálica, muchos armónicos",
    "diodo: un lado recorta antes",
    "polinomio: solo del 2.º al 4.º armónico",
    "recorte duro",
};

inline constexpr const char* kTipoTipEn[10] {
    "the classic curve: round; EVEN/ODD adds even harmonics",
    "soft, mostly 2nd harmonic",
    "clean up to the knee, then bright: high odd harmonics",
    "transformer: long knee, mid-order harmonics",
    "triode: asymmetric, warm even harmonics",
    "pentode: firmer knee, more odd harmonics",
    "folds the wave: metallic, many harmonics",
    "diode: one side clips earlier",
    "polynomial: only 2nd to 4th harmonics",
    "hard clip",
};

// The ten memoryless transfer curves: the curve g, its slope dg and its
// antiderivative G (G(0) = 0), plus the rules that place a curve at its
// operating point and blend it with a hard clip. Types outside 0..9 evaluate
// CAST; callers that want "nearest end" behaviour clamp the type first.
struct TipoCurva
{
    enum Type { cast, tin, quartz, core, ember, flame, fold, spark, alloy, steel, numTypes };

    static constexpr double kAcero = 0.5; // STEEL clip level

    static constexpr double kPi = 3.141592653589793;
    static constexpr double kHalfPi = 1.5707963267948966;
    static constexpr double kTwoOverPi = 0.6366197723675814;
    static constexpr double kPiSqQuarter = 2.4674011002723395;
    static constexpr double kPiQuarter = 0.7853981633974484;
    static constexpr double kHalfSqrtPi = 0.886226925452758;
    static constexpr double kSixSevenths = 0.8571428571428571;
    static constexpr double kQuartzG1 = 0.48214285714285715; // G(2, 1)
    static constexpr double kAlloyTop = 0.8416666666666668;   // g(8, 1)
    static constexpr double kAlloyBottom = -0.49166666666666675; // g(8, -1)
    static constexpr double kAlloyGTop = 0.49833333333333335;    // G(8, 1)
    static constexpr double kAlloyGBottom = 0.335;               // G(8, -1)

    static double g(int type, double x) noexcept;
    // Whether g has a form on every lane at once (gLanes): all but FLAME and
    // FOLD, whose functions LaneMath lacks.
    static bool hasLaneForm(int type) noexcept { return type != flame && type != fold; }
    // g on every lane of a Pair or a Quad, for a type with a lane form. The
    // curves built on tanh take TableTanh's, those on atan LaneMath's, within
    // 1e-15 of the scalar g; the others give the scalar g's bits.
    template <typename V>
    [[gnu::always_inline]] static V gLanes(int type, V x) noexcept;
    static double dg(int type, double x) noexcept;
    static double G(int type, double x) noexcept;
    // G on every lane of a Pair or a Quad at once; each wanted lane gives
    // the bits of the scalar G. The curves without a vector form evaluate
    // only the wanted lanes and leave the others 0.
    template <typename V>
    [[gnu::always_inline]] static V G(int type, V x, const LaneFlags<V>& wanted) noexcept;

    // Built-in operating-point offset of each type.
    static double bias0(int type) noexcept;
    // How far EVEN/ODD moves the operating point per unit of e.
    static double evenOddScale(int type) noexcept;
    // b = bias0 + s e.
    static double operatingPoint(int type, double e) noexcept { return bias0(type) + evenOddScale(type) * e; }

    // log cosh x without overflow for large |x|.
    static double lc(double x) noexcept { return LogCosh::of(x); }

    // One curve around its operating point with HARDNESS blended in: the
    // deviation d(u) carries only the non-linear part (d(0) = 0, d'(0) = 0,
    // small-signal gain 1), D is its antiderivative (up to a constant).
    struct Deviation
    {
        int type = cast;
        double e = 0.0;   // EVEN/ODD 0..1
        double b = 0.0;   // operating point
        double gb = 0.0;  // g(b)
        double dgb = 1.0; // g'(b), positive for every type and e in 0..1
        double invDgb = 1.0; // 1 / g'(b): the per-sample paths multiply
        double Gb = 0.0;  // G(b)
        double r = 1.0;   // weight of the curve; 1 - r goes to the hard clip
        // d near u = 0 as the series r u^2 (s[0] + s[1] u + s[2] u^2 + ...),
        // s[n] = g^(n+2)(b) / ((n+2)! g'(b)), plus the hard clip's part; not
        // where two pieces of the curve meet within reach of b. Unlike d,
        // the series does not cancel near 0.
        //   For |u| up to kSeriesReach two terms: the first left out,
        // g''''(b) u^4/(24 g'(b)), is near 1e-17, below d's own rounding.
        // Most curves have those two from differences of g', and the series
        // reaches no further (seriesReach).
        //   CAST has all kSeriesTerms, tanh's own Taylor coefficients at b
        // (from tanh' = 1 - tanh^2), and its long series (longNearZero)
        // reaches kCastSeriesReach: tanh's poles lie at least pi/2 from b,
        // so there the first term left out is below 1e-18. It takes in most
        // mid-points of the tiny steps of a quiet band's signal, which
        // otherwise need the curve itself.
        static constexpr double kSeriesReach = 1e-4;
        static constexpr double kCastSeriesReach = 0.0625;
        static constexpr int kSeriesTerms = 11; // u^2 to u^12
        std::array<double, kSeriesTerms> s {};
        bool seriesHolds = false;
        double seriesReach = -1.0; // -1 where the series does not hold

        // Clamps type to 0..9 and e, eta to 0..1.
        static Deviation at(int type, double e, double eta) noexcept;
        // The series' terms at b, and whether it holds there.
        void setSeries() noexcept;

        double d(double u) const noexcept
        {
            double c = 0.0;
            double h = 0.0;
            if (r > 0.0)
                c = r * ((g(type, b + u) - gb) * invDgb - u);
            if (r < 1.0)
            {
                // The hard clip sits on e itself, so EVEN/ODD makes it asymmetric too.
                const double x = e + u;
                h = (1.0 - r) * (std::clamp(x, -1.0, 1.0) - x);
            }
            return c + h;
        }

        // d(u) for |u| <= kSeriesReach where the series holds, on every lane.
        template <typename V>
        [[gnu::always_inline]] V nearZero(V u) const noexcept
        {
            const V c = r * (u * u * (splat<V>(s[0]) + splat<V>(s[1]) * u));
            return r < 1.0 ? c + clipPart(u) : c;
        }

        // d(u) for kSeriesReach < |u| <= seriesReach, on every lane: the
        // long series, its sum in Estrin's order for short dependency chains.
        template <typename V>
        [[gnu::always_inline]] V longNearZero(V u) const noexcept
        {
            return longNearZero(u, [this](int n) { return splat<V>(s[(std::size_t) n]); });
        }
        // The same with s[n] on every lane from term(n), for a caller that
        // has them at hand.
        template <typename V, typename Term>
        [[gnu::always_inline]] V longNearZero(V u, const Term& term) const noexcept
        {
            const V u2 = u * u;
            const V u4 = u2 * u2;
            const V s01 = term(0) + term(1) * u;
            const V s23 = term(2) + term(3) * u;
            const V s45 = term(4) + term(5) * u;
            const V s67 = term(6) + term(7) * u;
            const V s89 = term(8) + term(9) * u;
            const V s03 = s01 + s23 * u2;
            const V s47 = s45 + s67 * u2;
            const V s810 = s89 + term(10) * u2;
            const V c = r * (u2 * (s03 + (s47 + s810 * u4) * u4));
            return r < 1.0 ? c + clipPart(u) : c;
        }

        // The hard clip's part of d(u) on every lane: 0 where r is 1.
        template <typename V>
        [[gnu::always_inline]] V clipPart(V u) const noexcept
        {
            if (!(r < 1.0))
                return V {};
            const V x = splat<V>(e) + u;
            const V clamped = select(x < splat<V>(-1.0), splat<V>(-1.0), select(x > splat<V>(1.0), splat<V>(1.0), x));
            return (1.0 - r) * (clamped - x);
        }

        // d(u) on every lane, from gLanes: only for a type with a lane form.
        template <typename V>
        [[gnu::always_inline]] V dLanes(V u) const noexcept
        {
            V c {};
            if (r > 0.0)
                c = r * ((gLanes(type, splat<V>(b) + u) - gb) * invDgb - u);
            return c + clipPart(u);
        }

        // d(u) at a mid-point: from the series where it holds and reaches,
        // which unlike d does not cancel there, else from the lane form
        // where the type has one (so a run of mid-points computed together
        // gives the same bits as one alone).
        double dStable(double u) const noexcept
        {
            if (seriesHolds && std::abs(u) <= kSeriesReach)
                return nearZero(Pair { u, u })[0];
            if (std::abs(u) <= seriesReach)
                return longNearZero(Pair { u, u })[0];
            return hasLaneForm(type) ? dLanes(Pair { u, u })[0] : d(u);
        }

        // The antiderivative on every lane at once (see G for unwanted lanes).
        template <typename V>
        [[gnu::always_inline]] V D(V u, const LaneFlags<V>& wanted) const noexcept
        {
            return D(type, u, wanted);
        }
        // D's curve part, before its weight r.
        template <typename V>
        [[gnu::always_inline]] V curvePart(int sameType, V u, const LaneFlags<V>& wanted) const noexcept
        {
            return (G(sameType, b + u, wanted) - Gb - gb * u) * invDgb - 0.5 * u * u;
        }
        // D() with this curve's type given again by the caller: a caller that
        // passes it as a constant has the curve's form chosen at compile time.
        template <typename V>
        [[gnu::always_inline]] V D(int sameType, V u, const LaneFlags<V>& wanted) const noexcept
        {
            // The curve alone (r = 1) needs neither its weight nor the clip's part.
            if (r == 1.0)
                return curvePart(sameType, u, wanted);
            V c {};
            if (r > 0.0)
                c = r * curvePart(sameType, u, wanted);
            // How far e + u lies beyond +-1, or 0 within.
            const V beyond = magnitude(splat<V>(e) + u) - splat<V>(1.0);
            const V over = select(splat<V>(0.0) < beyond, beyond, V {});
            return c + -(1.0 - r) * 0.5 * over * over;
        }
    };
};

inline double TipoCurva::g(int type, double x) noexcept
{
    switch (type)
    {
        case tin: return x / std::sqrt(x * x + 1.0);
        case quartz:
        {
            if (std::abs(x) > 1.0)
                return std::copysign(kSixSevenths, x);
            const double x2 = x * x;
            return x - x * x2 * x2 * x2 / 7.0;
        }
        case core: return kTwoOverPi * std::atan(kHalfPi * x);
        case ember:
        {
            // tanh x above 0, 2 tanh(x/2) below: one tanh scaled by a.
            const double a = x >= 0.0 ? 1.0 : 0.5;
            return std::tanh(a * x) / a;
        }
        case flame: return std::erf(kHalfSqrtPi * x);
        case fold: return std::sin(x);
        case spark:
        {
            // tanh(2x)/2 above 0, tanh x below.
            const double a = x >= 0.0 ? 2.0 : 1.0;
            return std::tanh(a * x) / a;
        }
        case alloy:
        {
            if (x < -1.0) return kAlloyBottom;
            if (x > 1.0) return kAlloyTop;
            const double x2 = x * x;
            return x - x * x2 / 3.0 + 0.35 * (x2 - x2 * x2 / 2.0);
        }
        case steel: return std::clamp(x, -kAcero, kAcero);
        default: return std::tanh(x);
    }
}

inline double TipoCurva::dg(int type, double x) noexcept
{
    switch (type)
    {
        case tin:
        {
            const double q = x * x + 1.0;
            return 1.0 / (q * std::sqrt(q));
        }
        case quartz:
        {
            if (std::abs(x) > 1.0)
                return 0.0;
            const double x2 = x * x;
            return 1.0 - x2 * x2 * x2;
        }
        case core: return 1.0 / (1.0 + kPiSqQuarter * x * x);
        case ember:
        {
            const double t = std::tanh(x >= 0.0 ? x : 0.5 * x);
            return 1.0 - t * t;
        }
        case flame: return std::exp(-kPiQuarter * x * x);
        case fold: return std::cos(x);
        case spark:
        {
            const double t = std::tanh(x >= 0.0 ? 2.0 * x : x);
            return 1.0 - t * t;
        }
        case alloy: return std::abs(x) > 1.0 ? 0.0 : (1.0 - x * x) * (1.0 + 0.7 * x);
        case steel: return std::abs(x) < kAcero ? 1.0 : 0.0;
        default:
        {
            const double t = std::tanh(x);
            return 1.0 - t * t;
        }
    }
}

inline double TipoCurva::G(int type, double x) noexcept
{
    switch (type)
    {
        case tin: return std::sqrt(x * x + 1.0) - 1.0;
        case quartz:
        {
            const double ax = std::abs(x);
            if (ax > 1.0)
                return (ax - 1.0) * kSixSevenths + kQuartzG1;
            const double x2 = x * x;
            const double x4 = x2 * x2;
            return x2 / 2.0 - x4 * x4 / 56.0;
        }
        // The curves with a two-lane form take it, so both forms give the same bits.
        case core:
        case ember: // lc(x) above 0, 4 lc(x/2) below
        case spark: // lc(2x)/4 above 0, lc(x) below
            return G(type, Pair { x, x }, Lanes { true, false })[0];
        case flame: return x * std::erf(kHalfSqrtPi * x) + std::expm1(-kPiQuarter * x * x) / kHalfPi;
        case fold:
        {
            const double s = std::sin(0.5 * x);
            return 2.0 * s * s;
        }
        case alloy:
        {
            if (x > 1.0) return kAlloyTop * (x - 1.0) + kAlloyGTop;
            if (x < -1.0) return kAlloyBottom * (x + 1.0) + kAlloyGBottom;
            const double x2 = x * x;
            const double x3 = x2 * x;
            return x2 / 2.0 - x2 * x2 / 12.0 + 0.35 * (x3 / 3.0 - x3 * x2 / 10.0);
        }
        case steel:
        {
            const double ax = std::abs(x);
            return ax <= kAcero ? 0.5 * x * x : 0.5 * ax - 0.125;
        }
        default: return lc(x);
    }
}

template <typename V>
inline V TipoCurva::gLanes(int type, V x) noexcept
{
    using Math = LaneMath<V>;
    const auto all = [](double v) { return Math::all(v); };
    switch (type)
    {
        case tin:
        {
            V root {};
            const V q = x * x + all(1.0);
            for (int lane = 0; lane < (int) (sizeof(V) / sizeof(double)); ++lane)
                root[lane] = std::sqrt(q[lane]);
            return x / root;
        }
        case quartz:
        {
            const V x2 = x * x;
            const V inside = x - x * x2 * x2 * x2 / all(7.0);
            const V outside = (V) (((LaneMask<V>) all(kSixSevenths)) | ((LaneMask<V>) x & INT64_MIN));
            return select(magnitude(x) > all(1.0), outside, inside);
        }
        case core: return all(kTwoOverPi) * Math::atan(all(kHalfPi) * x);
        case ember:
        case spark:
        {
            // tanh(a x)/a, a by the sign of each lane (as g).
            const LaneMask<V> positive = x >= all(0.0);
            const V a = select(positive, all(type == ember ? 1.0 : 2.0), all(type == ember ? 0.5 : 1.0));
            return TableTanh::of(a * x) / a;
        }
        case alloy:
        {
            const V x2 = x * x;
            const V inside = x - x * x2 / all(3.0) + all(0.35) * (x2 - x2 * x2 / all(2.0));
            return select(x < all(-1.0), all(kAlloyBottom), select(x > all(1.0), all(kAlloyTop), inside));
        }
        case steel: return select(x < all(-kAcero), all(-kAcero), select(x > all(kAcero), all(kAcero), x));
        default: return TableTanh::of(x);
    }
}

template <typename V>
inline V TipoCurva::G(int type, V x, const LaneFlags<V>& wanted) noexcept
{
    using Math = LaneMath<V>;
    switch (type)
    {
        case ember:
        case spark:
        {
            // lc(a x) / a^2, a by the sign of each lane; a^2 is a power of
            // two, so the product with its reciprocal is the exact quotient.
            const double up = type == ember ? 1.0 : 2.0;
            const double down = type == ember ? 0.5 : 1.0;
            const LaneMask<V> positive = x >= Math::all(0.0);
            const V a = select(positive, Math::all(up), Math::all(down));
            const V inverseSquare = select(positive, Math::all(1.0 / (up * up)), Math::all(1.0 / (down * down)));
            return LogCosh::of(a * x) * inverseSquare;
        }
        case core:
            return Math::all(kTwoOverPi)
                 * (x * Math::atan(Math::all(kHalfPi) * x) - Math::log1p(Math::all(kPiSqQuarter) * x * x) / Math::all(kPi));
        case tin:
        case quartz:
        case flame:
        case fold:
        case alloy:
        case steel:
        {
            V y {};
            for (int lane = 0; lane < (int) wanted.size(); ++lane)
                if (wanted[(std::size_t) lane])
                    y[lane] = G(type, x[lane]);
            return y;
        }
        default: return LogCosh::of(x);
    }
}

} // namespace tx
