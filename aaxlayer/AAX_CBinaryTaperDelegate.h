/*
 * Maps the normalized range onto two real values, T(false) and T(true), with no values in between.
 */
#pragma once
// A two-state taper: normalized values from 0.5 up are true.
#include "AAX_ITaperDelegate.h"

template <typename T> class AAX_CBinaryTaperDelegate : public AAX_ITaperDelegate<T>
{
public:
  AAX_CBinaryTaperDelegate* Clone() const override { return new AAX_CBinaryTaperDelegate(*this); }
  T GetMaximumValue() const override { return static_cast<T>(true); }
  T GetMinimumValue() const override { return static_cast<T>(false); }
  // Any nonzero value collapses to T(true); for an int32 parameter, 7 becomes 1.
  T ConstrainRealValue(T value) const override { return static_cast<T>(value != static_cast<T>(false)); }
  // The boundary belongs to true: 0.5 gives true and 0.49 gives false. NaN compares false and so
  // gives false.
  T NormalizedToReal(double normalizedValue) const override { return static_cast<T>(normalizedValue >= 0.5); }
  double RealToNormalized(T realValue) const override
  {
    return realValue != static_cast<T>(false) ? 1.0 : 0.0;
  }
};
