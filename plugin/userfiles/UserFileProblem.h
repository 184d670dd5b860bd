#pragma once
// A user file that is there but could not be read, named with the reason in
// a user's words, so that a damaged file is never taken silently for an
// empty one. The readers fill these in; the plug-in prints them as console
// lines, the command-line renderer as warnings.
#include <string>

struct UserFileProblem
{
  std::string path;   // the file, as it was opened
  std::string reason; // "not JSON: syntax error at line 1, column 52", "\"dark\" is not a number",
                      // "Permission denied"
};

// Why a file could not be read, from the errno ReadWholeFile left: "it is a
// folder" (EISDIR), "it is not a regular file" (ENODEV), otherwise the
// system's words ("Permission denied"). [any thread]
std::string ReadErrorReason(int error);

// The plug-in's console line for a file it could not read: "Could not read
// <path>: <reason>", the path escaped for a terminal (PrintableName in
// UserFileNames.h). [any thread]
std::string UnreadableFileLine(const UserFileProblem& problem);
