#pragma once

#include <cmath>
#include <compare>
#include <cstdint>
#include <limits>

namespace vg {

// A decimal amount held exactly as a whole number of billionths, for sums that must add up and
// compare exactly (0.25 + 0.75 is 1, and 1 stays 1 after any number of steps). Conversions from
// binary reals round to the nearest billionth; the result of every sum and difference is exact.
class Decimal {
public:
    static constexpr int64_t kScale = 1'000'000'000;

    constexpr Decimal() = default;
    constexpr explicit Decimal(int whole) : units(int64_t{whole} * kScale) {}

    // The nearest billionth of `value`; not-a-number and infinities read as 0.
    static Decimal FromDouble(double value) {
        if (!std::isfinite(value)) return {};
        double scaled = std::round(value * static_cast<double>(kScale));
        constexpr double limit = static_cast<double>(std::numeric_limits<int64_t>::max() / 2);
        if (scaled > limit) scaled = limit;
        if (scaled < -limit) scaled = -limit;
        return FromUnits(static_cast<int64_t>(scaled));
    }
    // numerator / denominator to the nearest billionth; a denominator of 0 gives 0.
    static Decimal Ratio(double numerator, double denominator) {
        if (denominator == 0) return {};
        return FromDouble(numerator / denominator);
    }
    static constexpr Decimal FromUnits(int64_t units) {
        Decimal d;
        d.units = units;
        return d;
    }

    constexpr int64_t Units() const { return units; }
    // The nearest binary real (the division of two exact integers is correctly rounded).
    double ToDouble() const { return static_cast<double>(units) / static_cast<double>(kScale); }
    float ToFloat() const { return static_cast<float>(ToDouble()); }

    // Rounded toward minus infinity, and what is left (0 <= fraction < 1).
    constexpr int64_t Floor() const { return units >= 0 ? units / kScale : -((-units + kScale - 1) / kScale); }
    constexpr Decimal Fraction() const { return *this - Decimal::FromUnits(Floor() * kScale); }

    constexpr Decimal operator+(Decimal o) const { return FromUnits(units + o.units); }
    constexpr Decimal operator-(Decimal o) const { return FromUnits(units - o.units); }
    constexpr Decimal operator*(int k) const { return FromUnits(units * k); }
    constexpr Decimal& operator+=(Decimal o) {
        units += o.units;
        return *this;
    }
    constexpr Decimal& operator-=(Decimal o) {
        units -= o.units;
        return *this;
    }
    constexpr auto operator<=>(const Decimal&) const = default;

private:
    int64_t units = 0;
};

constexpr Decimal Min(Decimal a, Decimal b) { return a < b ? a : b; }
constexpr Decimal Max(Decimal a, Decimal b) { return a < b ? b : a; }

}  // namespace vg
