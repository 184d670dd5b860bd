#pragma once
// Describes one algorithm: the fields of its context, in field-index order
// as the plug-in registers them, and its process procedure.
#include "AAX.h"

class AAX_IPropertyMap;

enum AAX_EComponentInstanceInitAction : int32_t
{
  AAX_eComponentInstanceInitAction_AddingNewInstance = 0,
  AAX_eComponentInstanceInitAction_RemovingInstance = 1,
  AAX_eComponentInstanceInitAction_ResetInstance = 2
};

// The native process procedure: an array of algorithm contexts and the
// pointer one past the last. [render thread]
typedef void(AAX_CALLBACK* AAX_CProcessProc)(void* const inInstancesBegin[], const void* inInstancesEnd);
typedef int32_t(AAX_CALLBACK* AAX_CInstanceInitProc)(const void* inInstanceContextPtr,
                                                     AAX_EComponentInstanceInitAction inAction);
typedef int32_t(AAX_CALLBACK* AAX_CBackgroundProc)();

class AAX_IComponentDescriptor
{
public:
  virtual ~AAX_IComponentDescriptor() = default;
  virtual AAX_Result AddAudioIn(AAX_CFieldIndex fieldIndex) = 0;
  virtual AAX_Result AddAudioOut(AAX_CFieldIndex fieldIndex) = 0;
  virtual AAX_Result AddAudioBufferLength(AAX_CFieldIndex fieldIndex) = 0;
  virtual AAX_Result AddClock(AAX_CFieldIndex fieldIndex) = 0;
  virtual AAX_Result AddSideChainIn(AAX_CFieldIndex fieldIndex) = 0;
  virtual AAX_Result AddDataInPort(AAX_CFieldIndex fieldIndex, uint32_t packetSize,
                                   AAX_EDataInPortType portType) = 0;
  virtual AAX_Result AddAuxOutputStem(AAX_CFieldIndex fieldIndex, int32_t stemFormat, const char* name) = 0;
  virtual AAX_Result AddPrivateData(AAX_CFieldIndex fieldIndex, int32_t dataSize, uint32_t options) = 0;
  virtual AAX_Result AddMeters(AAX_CFieldIndex fieldIndex, const AAX_CTypeID* meterIDs,
                               uint32_t meterCount) = 0;
  virtual AAX_Result AddMIDINode(AAX_CFieldIndex fieldIndex, AAX_EMIDINodeType nodeType, const char* nodeName,
                                 uint32_t channelMask) = 0;
  // Owned by the descriptor; null when none could be made.
  virtual AAX_IPropertyMap* NewPropertyMap() = 0;
  virtual AAX_Result AddProcessProc_Native(AAX_CProcessProc processProc, AAX_IPropertyMap* properties,
                                           AAX_CInstanceInitProc instanceInitProc,
                                           AAX_CBackgroundProc backgroundProc, AAX_CSelector* outProcID) = 0;

  // A process procedure on the plug-in's own context type.
  template <typename ContextType>
  AAX_Result AddProcessProc_Native(
      void(AAX_CALLBACK* processProc)(ContextType* const inContextPtrsBegin[], const void* inContextPtrsEnd),
      AAX_IPropertyMap* properties, AAX_CInstanceInitProc instanceInitProc = nullptr,
      AAX_CBackgroundProc backgroundProc = nullptr, AAX_CSelector* outProcID = nullptr)
  {
    return AddProcessProc_Native(reinterpret_cast<AAX_CProcessProc>(processProc), properties,
                                 instanceInitProc, backgroundProc, outProcID);
  }
};
