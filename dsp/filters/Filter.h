#pragma once
// The polymorphic filter of the library and the templates that turn a design
// (an RBJ section or a Butterworth cascade) into one:
//   FilterDesignBase<Design>               answers what the filter is
//   FilterDesign<Design, Channels>         adds per-channel state and processing
//   SmoothedFilterDesign<Design, Channels> glides parameter changes over a
//                                          fixed number of samples
//
// A design supplies: kMaxStages, getKind, getName, getNumParams,
// getParamInfo (valid positions only), getPoleZeros, response, setParams
// (coefficients from a value record), stages() and getNumStages().
//
// Real-time use: setting parameters and processing never allocate; only
// getName and getPoleZeros do (their results).
#include "Params.h"
#include "State.h"

#include <string>

namespace Dsp
{
// Direct access to a filter's sections in use and one channel's running
// state, for owners that run several channels or filters in one loop. The
// view is valid until the filter is next designed.
struct DirectFormView
{
  const Biquad* stages = nullptr;
  int numStages = 0;
  double* antiDenormal = nullptr;
  double* v1 = nullptr; // one per section
  double* v2 = nullptr;
};

class Filter
{
public:
  Filter() = default;
  virtual ~Filter();

  virtual ResponseKind getKind() const = 0;
  virtual std::string getName() const = 0;
  virtual int getNumParams() const = 0;
  // Throws std::logic_error("invalid usage of ParamInfo") outside
  // 0 .. getNumParams() - 1.
  virtual ParamInfo getParamInfo(int index) const = 0;
  virtual PoleZeroPairs getPoleZeros() const = 0;
  virtual complex_t response(double normalizedFrequency) const = 0;

  virtual int getNumChannels() const = 0;
  virtual void reset() = 0;
  virtual void process(int numSamples, double* const* arrayOfChannels) = 0;
  virtual void process(int numSamples, float* const* arrayOfChannels) = 0;
  // Fills the view and answers true when the channel's next samples run
  // through fixed sections with the plain Direct Form II step (no glide in
  // progress, parameters applied); false otherwise.
  virtual bool getDirectFormView(int channel, DirectFormView& view) = 0;
  // Runs this filter on `mine` and `other` on `theirs` in one pass, when
  // `other` is the same kind of filter in exactly the same parameter state
  // (a stereo pair set alike). Coefficients that a glide recomputes per
  // sample are then computed once for both. The result is the same as
  // processing each filter on its own. Answers false, touching nothing, when
  // the two cannot be linked.
  virtual bool processLinked(Filter& other, int numSamples, double* mine, double* theirs) = 0;

  // Record of zeros with each parameter's default at its position.
  ParamValues defaultParams() const;
  // Highest position whose descriptor has the id, or -1.
  int findParamIndex(ParamId id) const;
  // Stores the value (unconverted) at the id's position and applies the
  // record; an id the design lacks changes nothing.
  void setParamById(ParamId id, double value);
  void setParams(const ParamValues& parameters)
  {
    m_params = parameters;
    applyParams(parameters);
  }
  // Positions outside 0 .. getNumParams() - 1 are ignored (nothing stored,
  // nothing applied); getParam answers 0 for positions outside the record.
  void setParam(int paramIndex, double nativeValue);
  double getParam(int paramIndex) const
  {
    return (paramIndex >= 0 && paramIndex < kMaxParameters) ? m_params[paramIndex] : 0.0;
  }
  const ParamValues& getParams() const { return m_params; }
  // The values the filter runs at now: the values a glide has reached while
  // one runs, the target otherwise.
  virtual const ParamValues& getHeardParams() const { return m_params; }
  // Stores and applies the value at once: no glide starts, and one that runs
  // goes on with this value in place. For a value nothing heard depends on
  // where the filter stands (the width of a band whose gain is 0 dB).
  // Positions outside 0 .. getNumParams() - 1 are ignored.
  virtual void setParamAtOnce(int paramIndex, double nativeValue) { setParam(paramIndex, nativeValue); }
  // Ends a glide in progress at its target: from the next sample the filter
  // runs the design its parameters give now. The running state is kept. A
  // filter that does not glide has nothing to end.
  virtual void finishGlide() {}
  // Defaults, overwritten by the other filter's values of matching
  // identities (clamped to this filter's ranges), then applied.
  void copyMatchingParams(const Filter* other);

protected:
  // Designs the filter from the record; does not store it. Reached only
  // through the setters above, which store the values first.
  virtual void applyParams(const ParamValues& parameters) = 0;

  ParamValues m_params;
};

[[noreturn]] void throwInvalidParamInfo();

template <class DesignClass> class FilterDesignBase : public Filter
{
public:
  using Design = DesignClass;

  ResponseKind getKind() const override { return m_design.getKind(); }
  std::string getName() const override { return m_design.getName(); }
  int getNumParams() const override { return m_design.getNumParams(); }
  ParamInfo getParamInfo(int index) const override
  {
    if (index < 0 || index >= m_design.getNumParams())
      throwInvalidParamInfo();
    return m_design.getParamInfo(index);
  }
  PoleZeroPairs getPoleZeros() const override { return m_design.getPoleZeros(); }
  complex_t response(double normalizedFrequency) const override
  {
    return m_design.response(normalizedFrequency);
  }

  const Design& getDesign() const { return m_design; }

protected:
  void applyParams(const ParamValues& parameters) override { m_design.setParams(parameters); }

  Design m_design;
};

template <class DesignClass, int Channels = 1, class StateType = DirectFormII>
class FilterDesign : public FilterDesignBase<DesignClass>
{
  static_assert(Channels >= 1, "at least one channel");

public:
  using State = typename StateType::template State<DesignClass::kMaxStages>;

  int getNumChannels() const override { return Channels; }

  void reset() override
  {
    for (auto& s : m_state)
      s.reset();
  }

  void process(int numSamples, double* const* arrayOfChannels) override
  {
    if (numSamples <= 0)
      return;
    for (int c = 0; c < Channels; ++c)
      StateType::processBlock(arrayOfChannels[c], numSamples, this->m_design.stages(),
                              this->m_design.getNumStages(), m_state[c]);
  }

  void process(int numSamples, float* const* arrayOfChannels) override
  {
    if (numSamples <= 0)
      return;
    for (int c = 0; c < Channels; ++c)
    {
      float* p = arrayOfChannels[c];
      for (int i = 0; i < numSamples; ++i)
        p[i] = static_cast<float>(StateType::step(double(p[i]), this->m_design.stages(),
                                                  this->m_design.getNumStages(), m_state[c]));
    }
  }

  bool getDirectFormView(int channel, DirectFormView& view) override
  {
    if (channel < 0 || channel >= Channels)
      return false;
    fillView(channel, view);
    return true;
  }
  bool processLinked(Filter&, int, double*, double*) override { return false; }

  State& getState(int channel) { return m_state[channel]; }
  const State& getState(int channel) const { return m_state[channel]; }

protected:
  void fillView(int channel, DirectFormView& view)
  {
    view.stages = this->m_design.stages();
    view.numStages = this->m_design.getNumStages();
    if (view.numStages > DesignClass::kMaxStages)
      view.numStages = DesignClass::kMaxStages;
    view.antiDenormal = &m_state[channel].m_antiDenormal;
    view.v1 = m_state[channel].m_v1;
    view.v2 = m_state[channel].m_v2;
  }

  State m_state[Channels];
};

// Parameter changes glide: every parameter except position 1 moves in equal
// steps per sample from where it stood to its new value over
// m_transitionSamples samples, while position 1 (the frequency of an RBJ
// design, the order of a Butterworth design) takes its new value at once, so
// an order never becomes fractional. During a glide the coefficients are
// recomputed for every sample. response() and getPoleZeros() describe the
// target. The first application after construction takes effect at once.
// The per-sample steps are fixed when a transition starts (from the values
// reached then to the new ones, over the full length), so a transition
// follows the same per-sample values however the blocks are cut.
template <class DesignClass, int Channels = 1, class StateType = DirectFormII>
class SmoothedFilterDesign : public FilterDesign<DesignClass, Channels, StateType>
{
  using Base = FilterDesign<DesignClass, Channels, StateType>;

public:
  explicit SmoothedFilterDesign(int transitionSamples)
      : m_transitionSamples(transitionSamples > 0 ? transitionSamples : 0)
  {
  }

  int getTransitionSamples() const { return m_transitionSamples; }
  // -1 before the first application, 0 steady, > 0 gliding.
  int getRemainingSamples() const { return m_remainingSamples; }
  const ParamValues& getTransitionParams() const { return m_transitionParams; }

  void process(int numSamples, double* const* arrayOfChannels) override
  {
    processT(numSamples, arrayOfChannels);
  }
  void process(int numSamples, float* const* arrayOfChannels) override
  {
    processT(numSamples, arrayOfChannels);
  }
  bool getDirectFormView(int channel, DirectFormView& view) override
  {
    if (m_remainingSamples != 0 || channel < 0 || channel >= Channels)
      return false;
    this->fillView(channel, view);
    return true;
  }

  const ParamValues& getHeardParams() const override
  {
    return m_remainingSamples > 0 ? m_transitionParams : this->m_params;
  }
  void setParamAtOnce(int paramIndex, double nativeValue) override
  {
    if (m_remainingSamples < 0 || paramIndex < 0 || paramIndex >= this->m_design.getNumParams())
    {
      this->setParam(paramIndex, nativeValue); // the first application is at once anyway
      return;
    }
    this->m_params[paramIndex] = nativeValue;
    m_transitionParams[paramIndex] = nativeValue;
    m_transitionStep[paramIndex] = 0.0;
    this->m_design.setParams(this->m_params);
  }

  void finishGlide() override
  {
    if (m_remainingSamples <= 0)
      return;
    m_remainingSamples = 0;
    m_transitionParams = this->m_params;
    m_transitionStep = ParamValues();
  }

  bool processLinked(Filter& otherFilter, int numSamples, double* mine, double* theirs) override
  {
    if (Channels != 1)
      return false;
    auto* other = dynamic_cast<SmoothedFilterDesign*>(&otherFilter);
    if (other == nullptr || other == this || !sameStateAs(*other))
      return false;
    if (numSamples <= 0 || m_remainingSamples < 0)
      return true;
    const int r = m_remainingSamples;
    const int t = glide(numSamples,
                        [&](int i, const Biquad* stages, int n)
                        {
                          mine[i] = StateType::step(mine[i], stages, n, this->m_state[0]);
                          theirs[i] = StateType::step(theirs[i], stages, n, other->m_state[0]);
                        });
    if (t > 0)
    {
      other->m_transitionParams = m_transitionParams;
      other->m_remainingSamples = m_remainingSamples;
    }
    if (r < numSamples)
    {
      double* a[1] = {mine + t};
      double* b[1] = {theirs + t};
      Base::process(numSamples - t, a);
      other->Base::process(numSamples - t, b);
    }
    return true;
  }

protected:
  void applyParams(const ParamValues& parameters) override
  {
    if (m_remainingSamples < 0)
    {
      m_remainingSamples = 0;
      m_transitionParams = parameters;
    }
    else
    {
      m_remainingSamples = m_transitionSamples;
      const int numParams = this->m_design.getNumParams();
      const double invT = m_transitionSamples > 0 ? 1.0 / m_transitionSamples : 0.0;
      m_transitionStep = ParamValues();
      for (int p = 0; p < numParams; ++p)
        if (p != 1)
          m_transitionStep[p] = (parameters[p] - m_transitionParams[p]) * invT;
    }
    this->m_design.setParams(parameters);
  }

private:
  bool sameStateAs(const SmoothedFilterDesign& o) const
  {
    if (m_remainingSamples != o.m_remainingSamples || m_transitionSamples != o.m_transitionSamples)
      return false;
    for (int p = 0; p < kMaxParameters; ++p)
      if (!(this->m_params[p] == o.m_params[p]) || !(m_transitionParams[p] == o.m_transitionParams[p]) ||
          !(m_transitionStep[p] == o.m_transitionStep[p]))
        return false;
    return true;
  }

  // Runs the glide over the first min(remaining, numSamples) samples: per
  // sample, the gliding parameters take one more step, the transition design
  // is recomputed, and stepSample(i, stages, numStages) filters sample i.
  // Answers how many samples it covered.
  template <class StepSample> int glide(int numSamples, StepSample&& stepSample)
  {
    const int r = m_remainingSamples;
    const int t = r < numSamples ? r : numSamples;
    if (t <= 0)
      return 0;
    const int numParams = this->m_design.getNumParams();
    const ParamValues& dt = m_transitionStep;
    for (int i = 0; i < t; ++i)
    {
      for (int p = 0; p < numParams; ++p)
        if (p != 1)
          m_transitionParams[p] += dt[p];
      m_transitionParams[1] = this->m_params[1];
      m_transitionFilter.setParams(m_transitionParams);
      stepSample(i, m_transitionFilter.stages(), m_transitionFilter.getNumStages());
    }
    m_remainingSamples -= t;
    if (m_remainingSamples == 0)
      m_transitionParams = this->m_params;
    return t;
  }

  template <typename Sample> void processT(int numSamples, Sample* const* arrayOfChannels)
  {
    // Nothing applied yet: no valid coefficients, so the audio passes.
    if (numSamples <= 0 || m_remainingSamples < 0)
      return;
    const int r = m_remainingSamples;
    const int t = glide(numSamples,
                        [&](int i, const Biquad* stages, int n)
                        {
                          for (int c = Channels - 1; c >= 0; --c)
                          {
                            Sample& x = arrayOfChannels[c][i];
                            x = static_cast<Sample>(StateType::step(double(x), stages, n, this->m_state[c]));
                          }
                        });
    if (r < numSamples)
    {
      Sample* shifted[Channels];
      for (int c = 0; c < Channels; ++c)
        shifted[c] = arrayOfChannels[c] + t;
      Base::process(numSamples - t, shifted);
    }
  }

  int m_transitionSamples;
  ParamValues m_transitionParams;
  ParamValues m_transitionStep; // per-sample step of each gliding parameter
  DesignClass m_transitionFilter;
  int m_remainingSamples = -1;
};
} // namespace Dsp
