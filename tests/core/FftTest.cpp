// The one FFT behind the project analysis (double) and the scope (float).
#include "core/Fft.h"

#include <gtest/gtest.h>

#include <complex>
#include <random>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

// Random complex input transformed in place against a direct DFT in double.
template <typename Real> void expectMatchesDirectTransform(size_t length, unsigned seed, double tolerance)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<Real> value(Real(-1), Real(1));
    std::vector<std::complex<Real>> buffer(length);
    for (auto& x : buffer)
        x = {value(random), value(random)};

    auto transformed = buffer;
    fftInPlace(transformed);

    for (size_t k = 0; k < length; ++k)
    {
        std::complex<double> expected;
        for (size_t i = 0; i < length; ++i)
            expected += std::complex<double>(buffer[i]) *
                        std::polar(1.0, -2.0 * pi * (double)(k * i) / (double)length);
        EXPECT_NEAR(std::abs(std::complex<double>(transformed[k]) - expected), 0.0, tolerance) << k;
    }
}

TEST(Fft, DoublePrecisionMatchesADirectTransform)
{
    expectMatchesDirectTransform<double>(64, 7, 1.0e-9);
}

TEST(Fft, SinglePrecisionMatchesADirectTransform)
{
    expectMatchesDirectTransform<float>(32, 11, 1.0e-5);
}
} // namespace
