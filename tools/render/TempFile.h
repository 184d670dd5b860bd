#pragma once
// The renderer's unnamed temporary files: a FLAC stream copied whole before
// it is read, an in-place output made whole before it is copied in. They
// go to the folder TMPDIR names, as other tools put theirs (/tmp when it is
// unset or empty), and have no name there, so nothing is left to remove
// whatever ends the run. [main thread]
#include <cstdio>
#include <string>

namespace vzrender
{

// The folder temporary files go to: TMPDIR, or /tmp.
std::string TemporaryFolder();

// A new temporary file without a name, open for reading and writing, or
// null with `error` saying why in one line that names the folder ("no
// temporary file can be made in '/x': No such file or directory").
// Not called while HeldSignals holds (it may hold them itself).
std::FILE* OpenTemporaryFile(std::string& error);

} // namespace vzrender
