#pragma once
// Closed-form analog prototypes of the DspOld toolkit, normalised to 1 rad/s:
// Butterworth, Chebyshev I and II low-passes and their shelf forms. Each
// writes n poles and n zeros (infinity as (+inf, 0)) and the layout's
// normalW (0 for low-passes, pi for shelves) and normalGain. Each returns
// false and writes nothing when the layout lacks room for n roots; order 0
// leaves an empty layout (a cascade with no stages). The Bessel and elliptic
// prototypes are in DspOldRootFinder.h and DspOldElliptic.h.
#include "DspOldLayout.h"

namespace DspOld
{
bool butterworthPrototype(LayoutBase& layout, int order);
// spec.order, spec.gainDb: a low shelf of gainDb at DC, 0 dB at infinity.
bool butterworthShelfPrototype(LayoutBase& layout, const Spec& spec);
// spec.order, spec.passbandRippleDb.
bool chebyshev1Prototype(LayoutBase& layout, const Spec& spec);
// spec.order, spec.gainDb, spec.passbandRippleDb.
bool chebyshev1ShelfPrototype(LayoutBase& layout, const Spec& spec);
// spec.order, spec.stopBandDb: stop band from 1 rad/s.
bool chebyshev2Prototype(LayoutBase& layout, const Spec& spec);
// spec.order, spec.gainDb, spec.passbandRippleDb. Poles and zeros are kept
// in the left half-plane (the same magnitude as their mirror images).
bool chebyshev2ShelfPrototype(LayoutBase& layout, const Spec& spec);
} // namespace DspOld
