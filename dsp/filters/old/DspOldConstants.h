#pragma once

// The circle constants the filter designs share.
namespace DspOld
{
constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
} // namespace DspOld
