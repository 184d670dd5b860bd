#pragma once
// The DspOld toolkit in one include.
#include "DspOldBiquad.h"
#include "DspOldBiquadAllPass.h"
#include "DspOldCascade.h"
#include "DspOldCascadeFilter.h"
#include "DspOldCpuFeatures.h"
#include "DspOldElliptic.h"
#include "DspOldFastMath.h"
#include "DspOldLayout.h"
#include "DspOldPrototypes.h"
#include "DspOldRootFinder.h"
