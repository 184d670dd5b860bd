/*
 * Non-virtual parameter bookkeeping: each setter first writes the stored record m_params, then
 * hands the whole record to the design's applyParams, so the design sees every value at once.
 */
#include "Filter.h"

#include <stdexcept>

namespace Dsp
{
Filter::~Filter() = default;

void throwInvalidParamInfo()
{
  throw std::logic_error("invalid usage of ParamInfo");
}

ParamValues Filter::defaultParams() const
{
  ParamValues v;
  const int n = getNumParams();
  // Both bounds hold: positions past getNumParams keep the record's zero, and a design reporting
  // more than kMaxParameters is cut off.
  for (int i = 0; i < n && i < kMaxParameters; ++i)
    v[i] = getParamInfo(i).defaultValue;
  return v;
}

int Filter::findParamIndex(ParamId id) const
{
  int n = getNumParams();
  if (n > kMaxParameters)
    n = kMaxParameters;
  // Scanning downward makes the highest position win when ids repeat.
  for (int i = n - 1; i >= 0; --i)
    if (getParamInfo(i).id == id)
      return i;
  return -1;
}

void Filter::setParamById(ParamId id, double value)
{
  const int i = findParamIndex(id);
  if (i < 0)
    return;
  m_params[i] = value;
  applyParams(m_params);
}

void Filter::setParam(int paramIndex, double nativeValue)
{
  if (paramIndex < 0 || paramIndex >= getNumParams() || paramIndex >= kMaxParameters)
    return;
  m_params[paramIndex] = nativeValue;
  applyParams(m_params);
}

void Filter::copyMatchingParams(const Filter* other)
{
  // Starting from defaults means positions the other filter lacks, or a null other, end at their
  // defaults; applyParams runs in every case.
  m_params = defaultParams();
  if (other != nullptr)
  {
    const int n = getNumParams();
    const int m = other->getNumParams();
    for (int i = 0; i < n && i < kMaxParameters; ++i)
    {
      const ParamInfo mine = getParamInfo(i);
      for (int j = 0; j < m && j < kMaxParameters; ++j)
      {
        if (other->getParamInfo(j).id == mine.id)
        {
          m_params[i] = mine.clamp(other->getParam(j));
          break;
        }
      }
    }
  }
  applyParams(m_params);
}
} // namespace Dsp
