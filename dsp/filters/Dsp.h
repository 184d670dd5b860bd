#pragma once
// The Dsp filter-design library in one include: biquads and cascades, filter
// parameters, the filter templates, RBJ and Butterworth designs.
#include "Biquad.h"
#include "Butterworth.h"
#include "Cascade.h"
#include "Filter.h"
#include "Layout.h"
#include "Params.h"
#include "PoleFilter.h"
#include "RBJ.h"
#include "State.h"
#include "Types.h"
