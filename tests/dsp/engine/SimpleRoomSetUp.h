#pragma once
// The simple room simulator's set-up of its network for one room: rate,
// room, loop settings (decay 0.612, feedback scale 1), 5200 Hz / 165 Hz line
// filters.
#include "SimpleRoomNetwork.h"

#include <cstdint>

namespace vztest
{
inline void SetUpLikeTheSimulator(SimpleRoomNetwork& net, int32_t fs, double widthM, double depthM,
                                  double heightM = 3.0)
{
  net.setSampleRate(fs);
  net.mHeight = heightM;
  net.mWidth = widthM;
  net.mDepth = depthM;
  net.updateDelays();
  net.mDecay = 0.612;
  net.mFeedbackScale = 1.0;
  net.setDamping(0.7);
  net.setLowCut(0.5);
}
} // namespace vztest
