// Entry points of the user files (preferences, room presets, custom
// headphones, the preset-folder scan) and of the embedded page. They exist
// so the plug-in's life runs its steps in order; until the user-file layer
// and the page are wired in, they read, write and send nothing.
#include "VirizuZividiz2.h"

Preferences VirizuZividiz2::ReadPreferences()
{
  return Preferences{};
}

void VirizuZividiz2::WritePreferences(Preferences /*prefs*/) {}

void VirizuZividiz2::LoadRoomPreset(const std::string& /*name*/) {}

void VirizuZividiz2::SaveRoomPreset(const std::string& /*name*/) {}

void VirizuZividiz2::LoadCustomHeadphones() {}

void VirizuZividiz2::RefreshRoomPresets() {}

void VirizuZividiz2::LoadEmbeddedPage() {}
