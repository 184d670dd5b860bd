#pragma once
// The few file-system operations the user files need, on byte-string paths
// handed to the POSIX calls unchanged.
//
// Writing is always atomic: the text goes to a new temporary file in the
// target's own folder, is flushed to disk, and is then renamed over the
// target. A failure at any step removes the temporary file and leaves the old
// file whole, so a full disk or a refused text never empties preferences.json,
// a preset or a headphone profile. Readers in other instances or processes see
// either the old file or the new one, never a half-written one.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

// Makes sure `folder` exists. A missing folder is created with mode 0700
// (owner only), and so is each missing parent (the XDG rule for a data home
// that does not exist yet). An existing folder is left as it is: its mode is
// never widened. Returns true when the folder exists afterwards. [any thread]
bool EnsureUserFolder(const std::string& folder);

// Replaces the file at `path` by `bytes` as described above. A new file gets
// the user's default mode (0666 less the umask). Returns false when anything
// failed; the old file (or its absence) is then unchanged. [any thread]
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

// Reads the whole file into `out`. Returns false (and empties `out`) when it
// cannot be opened or read, or is not a regular file. [any thread]
bool ReadWholeFile(const std::string& path, std::string& out);

// Removes the file; true when it existed and is gone. [any thread]
bool RemoveUserFile(const std::string& path);

// Lists the names of the entries of `folder` in the order the file system
// gives them (no sorting, "." and ".." left out, kinds not looked at). When
// `stop` is given, listing ends early as soon as it reads true after an entry.
// Returns false when the folder cannot be opened (`names` is then empty).
// [any thread]
bool ListFolderEntries(const std::string& folder, std::vector<std::string>& names,
                       const std::atomic<bool>* stop = nullptr);
