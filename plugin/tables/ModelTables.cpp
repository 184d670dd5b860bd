#include "ModelTables.h"

// Both tables and their static initialiser live in this one source so that
// the tables exist before the initialiser fills them (initialisation order
// within one translation unit is the order of definition).
HeadphoneTable gHeadphoneModels;
std::vector<SpeakerModel> gSpeakerModels;

void InitModelTables()
{
  BuildHeadphoneModels();
  BuildSpeakerModels();
}

namespace
{
struct ModelTablesLoader
{
  ModelTablesLoader() { InitModelTables(); }
};
const ModelTablesLoader sModelTablesLoader;
} // namespace
