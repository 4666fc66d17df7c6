#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

// Forward complex FFT of a power-of-two length, unscaled, negative exponent.
// The project analysis runs it in double precision, the scope in single; each
// stage's rotation is computed in double and rounded to the element type.
template <typename Real> void fftInPlace(std::vector<std::complex<Real>>& buffer)
{
    const size_t n = buffer.size();
    if (n < 2)
        return;

    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(buffer[i], buffer[j]);
    }

    // Complex products are written out: std::complex's operator* checks for
    // infinities and NaNs on every call, which triples the time here.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const size_t half = len / 2;
        const double angle = -2.0 * 3.14159265358979323846 / (double)len;
        const Real stepRe = (Real)std::cos(angle), stepIm = (Real)std::sin(angle);
        Real twiddleRe = 1, twiddleIm = 0;
        for (size_t k = 0; k < half; ++k)
        {
            for (size_t start = 0; start < n; start += len)
            {
                auto& even = buffer[start + k];
                auto& odd = buffer[start + k + half];
                const Real oddRe = odd.real() * twiddleRe - odd.imag() * twiddleIm;
                const Real oddIm = odd.real() * twiddleIm + odd.imag() * twiddleRe;
                odd = {even.real() - oddRe, even.imag() - oddIm};
                even = {even.real() + oddRe, even.imag() + oddIm};
            }
            const Real nextRe = twiddleRe * stepRe - twiddleIm * stepIm;
            twiddleIm = twiddleRe * stepIm + twiddleIm * stepRe;
            twiddleRe = nextRe;
        }
    }
}
