#pragma once
// Load-time building of both model tables. The module's static
// initialisation runs InitModelTables once, before any entry point can be
// reached: the headphone table first, then the speaker table. Their release
// functions run at unload in the reverse order (speakers first).
#include "HeadphoneTable.h"
#include "ModelRecords.h"
#include "SpeakerTable.h"

// Builds gHeadphoneModels (BuildHeadphoneModels), then gSpeakerModels, and
// registers their release functions. Catches nothing: a failed allocation
// ends the module's initialisation. [load thread]
void InitModelTables();
