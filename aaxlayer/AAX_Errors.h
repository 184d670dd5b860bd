#pragma once
// AAX result codes the plug-in's AAX binding returns or compares.
#include <cstdint>

enum AAX_EError : int32_t
{
  AAX_SUCCESS = 0,
  AAX_ERROR_INVALID_PARAMETER_ID = -20001,
  AAX_ERROR_NULL_OBJECT = -20004,
  AAX_ERROR_INVALID_CHUNK_INDEX = -20006,
  AAX_ERROR_INVALID_CHUNK_ID = -20007,
  AAX_ERROR_MALFORMED_CHUNK = -20026
};
