#pragma once
// Elliptic (Cauer) analog low-pass prototype: equiripple pass band of
// passbandRippleDb up to 1 rad/s, stop band from 1 + rollOff rad/s, zeros on
// the imaginary axis. The stop-band attenuation follows from the order, the
// ripple and the roll-off (the degree equation); ellipticStopBandDb gives it.
#include "DspOldLayout.h"

namespace DspOld
{
// Complete elliptic integral of the first kind K(k) for a modulus 0 <= k < 1
// (not the parameter m = k^2).
double ellipticK(double k);

// Jacobi sn(u K(k), k) for a complex u in units of the quarter period K.
Complex ellipticSn(Complex u, double k);

// The stop-band attenuation in dB of ellipticPrototype(spec).
double ellipticStopBandDb(const Spec& spec);

// spec.order n, spec.passbandRippleDb, spec.rollOff (> 0). Zeros: for
// i = 1 ... n/2 the pair +j w_i, -j w_i, with w_i = (1 + rollOff) / sn(u_i K, k),
// u_i = (2i - 1)/n for even n and 2i/n for odd n; for odd n a last zero at
// (0, 1e30), acting as one at infinity. Poles: the pairs' upper members,
// then their conjugates in the same order, then for odd n the real pole.
// normalW 0; normalGain 1 for odd n, 10^(-ripple/20) for even n. Returns
// false, writing nothing, without room for n roots or with rollOff <= 0 or
// a non-positive ripple.
bool ellipticPrototype(LayoutBase& layout, const Spec& spec);
} // namespace DspOld
