#pragma once
// The process-wide speaker table: the 20 built-in speaker profiles, built when
// the module loads and never changed afterwards, so any thread may read it
// without a lock. A row's position is its speaker index (the page's too).
#include "ModelRecords.h"

#include <string>
#include <vector>

extern std::vector<SpeakerModel> gSpeakerModels;

// Builds the 20 rows into gSpeakerModels (storage for exactly 20, taken at
// once) and registers FreeSpeakerModels to run at unload. Called by
// InitModelTables after BuildHeadphoneModels. [load thread]
void BuildSpeakerModels();
// Unload-time release: destroys the rows first to last and frees the storage;
// a second call does nothing. [unload thread]
void FreeSpeakerModels();

// True when `index` names a speaker row. [any thread]
bool IsValidSpeakerIndex(int index);
// Position of the first row whose brand, one space and model equal
// `fullName`, or -1 ("None Flat" is no row). [any thread]
int FindSpeakerByFullName(const std::string& fullName);
// Position of the row a user's text names: the first whose full name equals
// `name` exactly, else the one whose full name equals it in any ASCII letter
// case ("yamaha ns10"); -1 when none does or several do without case ("None
// Flat" is no row). Room presets and the renderer's --speaker choose by
// this. [any thread]
int FindSpeakerByName(const std::string& name);
