#include "data/core/StatsFold.h"

#include <cmath>

double TStatsFold::Average(double total, qint64 count)
{
    if (count <= 0)
        return 0.0;
    const double q = total / double(count);
    if (!std::isfinite(q) || std::fabs(q) >= 1e14)
        return q;
    // Rounded to one decimal, an exact half to the even digit. The quotient is taken on its
    // decimal digits (20.25 is 20.2, not a hair above or below it).
    const long double t = static_cast<long double>(q) * 10.0L;
    const long double fl = std::floor(t);
    const long double frac = t - fl;
    long double r;
    if (std::fabs(frac - 0.5L) < 1e-9L)
        r = std::fmod(fl, 2.0L) == 0 ? fl : fl + 1;
    else
        r = std::floor(t + 0.5L);
    const double out = static_cast<double>(r) / 10.0;
    return out == 0 ? 0.0 : out;
}
