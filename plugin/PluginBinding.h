#pragma once
// The one place that chooses the framework binding the plug-in class stands
// on: the VST3 or AAX binding in the Windows and macOS deliverables, the
// headless binding on Linux (tests and the command-line renderer).
#if defined(VZ_API_VST3)
#include "IPlugVST3.h"
using VirizuZividiz2Base = iplug::IPlugVST3;
#elif defined(VZ_API_AAX)
#include "IPlugAAX.h"
using VirizuZividiz2Base = iplug::IPlugAAX;
#else
#include "IPlugHeadless.h"
using VirizuZividiz2Base = iplug::IPlugHeadless;
#endif
