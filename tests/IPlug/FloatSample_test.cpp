// ToFloatSample: every double within the float range converts bit for bit as a plain conversion does (a
// seeded spread over every exponent of both signs, the edges, zeros and subnormals); one beyond the range,
// however far, or infinite, gives the largest float of its sign; NaN gives NaN.
#include "FloatSample.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

using iplug::ToFloatSample;

namespace
{
uint32_t Bits(float v)
{
  uint32_t b = 0;
  std::memcpy(&b, &v, sizeof b);
  return b;
}
} // namespace

TEST(FloatSample, WithinTheRangeAsAPlainConversion)
{
  const double edges[] = {0.0,
                          -0.0,
                          1.0,
                          -1.0,
                          0.1,
                          FLT_MIN,
                          std::nextafter(double(FLT_MIN), 0.0),
                          static_cast<double>(std::numeric_limits<float>::denorm_min()),
                          DBL_MIN,
                          FLT_MAX,
                          -double(FLT_MAX),
                          std::nextafter(double(FLT_MAX), 0.0)};
  for (const double v : edges)
    EXPECT_EQ(Bits(ToFloatSample(v)), Bits(static_cast<float>(v))) << v;

  const uint32_t seed = 20240613u;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> mantissa(0.5, 1.0);
  std::uniform_int_distribution<int> exponent(-160, 128); // 2^128 x [0.5, 1) stays below FLT_MAX's next step
  std::bernoulli_distribution negative(0.5);
  int checked = 0;
  for (int i = 0; i < 200000; ++i)
  {
    double v = std::ldexp(mantissa(rng), exponent(rng));
    if (negative(rng))
      v = -v;
    if (std::fabs(v) > FLT_MAX)
      continue;
    ++checked;
    ASSERT_EQ(Bits(ToFloatSample(v)), Bits(static_cast<float>(v))) << v;
  }
  EXPECT_GT(checked, 190000);
}

TEST(FloatSample, BeyondTheRangeTheLargestFloatOfItsSign)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double beyond[] = {std::nextafter(double(FLT_MAX), inf),
                           double(FLT_MAX) * (1.0 + 1e-9),
                           2.0 * FLT_MAX,
                           1e39,
                           1e300,
                           DBL_MAX,
                           inf};
  for (const double v : beyond)
  {
    EXPECT_EQ(ToFloatSample(v), FLT_MAX) << v;
    EXPECT_EQ(ToFloatSample(-v), -FLT_MAX) << -v;
  }
  EXPECT_TRUE(std::isnan(ToFloatSample(std::numeric_limits<double>::quiet_NaN())));
}
