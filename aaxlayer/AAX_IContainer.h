#pragma once
// Status of a container operation.
class AAX_IContainer
{
public:
  enum EStatus
  {
    eStatus_Success = 0,
    eStatus_Overflow = 1
  };
  virtual ~AAX_IContainer() = default;
};
