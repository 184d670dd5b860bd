#pragma once
// The SDK's result holder: assigning a result other than AAX_SUCCESS raises
// AAX::Exception::ResultError. Description code assigns every SDK result to
// one, so the first failure ends the description.
#include "AAX.h"

#include <exception>

namespace AAX
{
namespace Exception
{

class ResultError : public std::exception
{
public:
  explicit ResultError(AAX_Result result) : mResult(result) {}
  AAX_Result Result() const noexcept { return mResult; }
  const char* what() const noexcept override { return "AAX result error"; }

private:
  AAX_Result mResult;
};

} // namespace Exception
} // namespace AAX

class AAX_CheckedResult
{
public:
  AAX_CheckedResult() = default;
  AAX_CheckedResult(AAX_Result result) { Check(result); }
  AAX_CheckedResult& operator=(AAX_Result result)
  {
    Check(result);
    return *this;
  }
  operator AAX_Result() const { return mResult; }
  void Clear() { mResult = AAX_SUCCESS; }

private:
  void Check(AAX_Result result)
  {
    mResult = result;
    if (result != AAX_SUCCESS)
      throw AAX::Exception::ResultError(result);
  }
  AAX_Result mResult = AAX_SUCCESS;
};
