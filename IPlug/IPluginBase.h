#pragma once
// The layer of the plug-in object that knows what the plug-in is and how its
// parameter state is written and read: names, four-character codes, version,
// the host's identity, the API kind, the preset slots, and the state hooks
// with their default, the parameter block (one 8-byte little-endian double
// per parameter, in index order, nothing else).
//
// Used only as a base class; the API base fills the identity from the
// PlugConfig. State operations run on the calling thread (the host's thread
// for state calls, the UI thread for editor actions); values are stored
// atomically, so the audio thread sees a block half applied at worst.
#include "IPlugStructs.h"
#include "WebViewEditorDelegate.h"

#include <functional>

namespace iplug
{

class IPluginBase : public WebViewEditorDelegate
{
public:
  IPluginBase(int nParams, int nPresets);
  ~IPluginBase() override;

  // --- Identity ------------------------------------------------------------
  const char* GetPluginName() const { return mPluginName.Get(); }
  const char* GetProductName() const { return mProductName.Get(); }
  const char* GetMfrName() const { return mMfrName.Get(); }
  int GetUniqueID() const { return mUniqueID; }
  int GetMfrID() const { return mMfrID; }
  // The packed version, or major * 10000 + minor * 100 + patch.
  int VersionNumber(bool decimal = false) const { return Unpack(mVersion, decimal); }
  // "v2.0.5"
  void VersionText(GrowString& out) const;
  int HostVersionNumber(bool decimal = false) const { return Unpack(mHostVersion, decimal); }
  void HostVersionText(GrowString& out) const;
  HostKind GetHost() const { return mHost; }
  const char* GetHostName() const { return mHostName.Get(); }
  PluginApiKind GetAPI() const { return mAPI; }
  // "VST2", "VST3", "AU", "AUv3", "AAX", "APP", "WAM", "WEB", "CLAP"; "" otherwise.
  const char* ApiName() const;
  const char* ArchitectureName() const { return "x86-64"; }
  // "<version> <api> (<arch>), built on <date> at <hh:mm> "
  void BuildInfoText(GrowString& out, const char* date, const char* time) const;
  const char* GetBundleID() const { return mBundleID.Get(); }
  const char* GetAppGroupID() const { return mAppGroupID.Get(); }
  bool HasUI() const { return mHasUI; }
  bool GetHostResizeEnabled() const { return mHostResize; }
  bool DoesStateChunks() const { return mStateChunks; }

  // --- Presets (IPluginBasePresets.cpp) --------------------------------------
  // The slots the constructor made, each with a name and a state chunk
  // written by WriteState. [UI thread] (or the host's thread for the VST3
  // program list); no lock is taken, never call from the audio thread. The
  // first empty slot is the slot of lowest index not yet initialised.
  int NPresets() const { return mPresets.GetSize(); }
  // Null outside the list.
  const PresetSlot* GetPresetSlot(int index) const { return mPresets.Get(index); }
  // The name of preset index, "" outside the list.
  const char* GetPresetName(int index) const;
  int GetCurrentPresetIdx() const { return mCurrentPresetIdx; }
  // Recalls slot index (restores an initialised slot, or fills an empty one
  // with the current state and names it "user preset N"), makes it current,
  // then OnCurrentPresetChanged() and AfterStateLoaded(). False for an index
  // outside the list, a state the slot's chunk could not restore, or a state
  // that could not be written into an empty slot.
  bool RecallPreset(int index);
  // The first slot named exactly name; false for a null or empty name or no
  // such slot.
  bool RecallPresetByName(const char* name);
  // count times: the first free slot takes the current state and the name
  // (or "Empty").
  void StoreCurrentAsPresets(const char* name, int count);
  // Every free slot takes the current state and the name "Empty".
  void FillEmptyPresetSlots();
  // Removes every slot not initialised, keeping the order of the others. The
  // current preset index is left as it is.
  void PruneEmptyPresetSlots();
  // Rewrites the current slot's chunk with the current state and, for a
  // non-empty name, renames it. Nothing when the index names no slot.
  void UpdateCurrentPreset(const char* name = nullptr);

  // The preset bank: every slot, in order, in one chunk (PresetFiles.h).
  // Appends the bank; false (and the chunk as it was) when the chunk cannot
  // grow.
  bool WritePresetBank(StateChunk& chunk);
  // Reads a bank at startPos into the slots, applying each stored state to
  // the live plug-in in turn, then recalls the current preset. A bank that
  // ends cleanly after fewer slots than the plug-in has fills those slots
  // and leaves the rest. Returns the position after the bank, or -1 when the
  // bank is malformed (a name length out of range, a missing or invalid flag
  // byte, a state ReadState rejects): then no slot is changed and the live
  // state is put back as it was. A negative startPos reads nothing, recalls
  // the current preset and is returned.
  int ReadPresetBank(const StateChunk& chunk, int startPos);

  // Preset makers: each fills the first free slot (nothing when there is
  // none) and names it.
  // The values of all parameters in index order: int for bool, int and enum
  // parameters, double for the others; stored without stepping or clamping.
  void MakePreset(const char* name, ...);
  // nNamed pairs (int paramIdx, value); parameters not named keep their
  // current value. A pair naming no parameter ends the list (the arguments
  // after it cannot be read safely).
  void MakePresetFromNamedParams(const char* name, int nNamed, ...);
  void MakePresetFromStateChunk(const char* name, const StateChunk& chunk);
  // size bytes decoded from base64 text (zero where the text runs out).
  void MakePresetFromBlob(const char* name, const char* base64Text, int size);

  // Preset source writers: append a call of the matching maker for the
  // current preset to the text file at path (names written as escaped C
  // string literals). False when the file cannot be opened or written. The
  // whole call goes out in one append, so a failed write can leave at most
  // the start of this one call behind the file's earlier text.
  bool WriteMakePresetSource(const char* path);
  // paramIdentifiers: one identifier per parameter (a null entry writes the
  // index); null writes nothing.
  bool WriteNamedParamsPresetSource(const char* path, const char* const* paramIdentifiers);
  // False also when the current index names no slot.
  bool WriteBlobPresetSource(const char* path);

  // --- Program and bank files (IPluginBasePresetFiles.cpp) [UI thread] -------
  // Save: the chunk forms when the plug-in stores state chunks, the
  // parameter forms otherwise. False for a null or empty path, a state that
  // cannot be written, or a file that cannot be written; the file appears
  // complete or not at all.
  bool SaveProgramFile(const char* path);
  bool SaveBankFile(const char* path);
  // Load: false for a null or empty path, a file that cannot be read, or
  // content that is not a program (bank) of this plug-in or is malformed;
  // nothing is changed then. After a successful load OnPresetFileLoaded().
  bool LoadProgramFile(const char* path);
  bool LoadBankFile(const char* path);
  // The same on file images in memory.
  bool MakeProgramFileImage(GrowBuffer& out);
  bool MakeBankFileImage(GrowBuffer& out);
  bool LoadProgramFileImage(const uint8_t* data, int size);
  bool LoadBankFileImage(const uint8_t* data, int size);

  // The groups of the parameters (pointers to the parameters' own texts),
  // empty until the binding gathers them.
  GrowPtrList<const char>& GetParamGroups() { return mParamGroups; }

  // --- State hooks (plug-in) --------------------------------------------------
  // The largest state chunk a binding takes from a host: far above any state
  // a plug-in here writes (a few KB to a few tens of KB), so a stream or
  // chunk that announces more is refused before it is read.
  static constexpr int kMaxStateChunkBytes = 16 * 1024 * 1024;
  // Tells the host that parameter names or details changed.
  virtual void ReportParamDetailsToHost() {}
  // Appends the plug-in state. Default: the parameter block.
  virtual bool WriteState(StateChunk& chunk);
  // Restores the state at startPos; returns the position after it, or a
  // negative value when the chunk is too short. Default: the parameter block.
  virtual int ReadState(const StateChunk& chunk, int startPos);
  virtual bool WriteExtraState(StateChunk&) { return true; }
  virtual int ReadExtraState(const StateChunk&, int startPos) { return startPos; }
  virtual void OnPresetFileLoaded() {}
  virtual void OnCurrentPresetChanged() {}

  // --- Parameter block -------------------------------------------------------
  // Appends one 8-byte little-endian double per parameter; false when the
  // chunk could not grow.
  bool WriteParamValues(StateChunk& chunk) const;
  // Reads a parameter block at startPos: returns startPos + 8 * NParams(), or
  // -1 when the chunk is too short (the values before the shortage are
  // applied). A negative startPos is returned unchanged. Always ends with
  // OnAllParamsChanged(kFromRecall).
  int ReadParamValues(const StateChunk& chunk, int startPos);

  // --- Parameter ranges and groups (indices must be parameters') -------------
  using ParamVisitor = std::function<void(int index, IParam& param)>;
  void SetUpParamRange(int startIdx, int endIdx, int countStart, const char* nameFormat, double defaultValue,
                       double minValue, double maxValue, double step, const char* label = "", int flags = 0,
                       const char* group = "", const IParam::Shape& shape = IParam::ShapeLinear(),
                       ParamUnit unit = kUnitCustom, IParam::DisplayFunc displayFunc = nullptr);
  void DuplicateParamRange(int cloneStartIdx, int cloneEndIdx, int startIdx, const char* searchText,
                           const char* replaceText, const char* newGroup = nullptr);
  void CopyParamValuesByIndex(int sourceStartIdx, int destStartIdx, int count);
  // Pairs the source group's parameters with the destination group's by
  // position; source parameters without a partner are skipped.
  void CopyParamValuesByGroup(const char* sourceGroup, const char* destGroup);
  void VisitParamRange(int startIdx, int endIdx, const ParamVisitor& visitor);
  void VisitParamGroup(const char* group, const ParamVisitor& visitor);
  void DefaultParamValues();
  void DefaultParamValues(int startIdx, int endIdx);
  void DefaultParamValues(const char* group);
  void RandomiseParamValues();
  void RandomiseParamValues(int startIdx, int endIdx);
  void RandomiseParamValues(const char* group);
  void PrintParamValues();

protected:
  static int Unpack(int version, bool decimal);
  // Preset helpers (IPluginBasePresets.cpp).
  PresetSlot* FirstEmptyPresetSlot() const;
  PresetSlot* CurrentPresetSlot() const { return mPresets.Get(mCurrentPresetIdx); }
  // Marks the slot initialised, names it and fills its emptied chunk with the
  // current state; false when WriteState fails.
  bool StoreCurrentInSlot(PresetSlot& slot, const char* name);

  int32_t mCurrentPresetIdx = 0;
  bool mStateChunks = false;
  GrowString mPluginName;
  GrowString mProductName;
  GrowString mMfrName;
  int32_t mUniqueID = 0;
  int32_t mMfrID = 0;
  int32_t mVersion = 0;
  int32_t mHostVersion = 0;
  HostKind mHost = kHostUninit;
  GrowString mHostName;
  PluginApiKind mAPI = kAPIVST3;
  GrowString mBundleID;
  GrowString mAppGroupID;
  bool mHasUI = false;
  bool mHostResize = false;
  StateChunk mSpareChunk;
  GrowPtrList<PresetSlot> mPresets;
  GrowPtrList<const char> mParamGroups;
};

} // namespace iplug
