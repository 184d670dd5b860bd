/*
 * Turns a UserFileProblem, or the errno of a failed read, into the words the plug-in prints.
 * ReadErrorReason and TooLongToSaveOverReason share the length sentence from LengthRuleText. Every
 * path and name is passed through PrintableName before it reaches a line.
 */
#include "UserFileProblem.h"

#include "UserFileIO.h"
#include "UserFileNames.h"

#include <cerrno>
#include <cstring>

namespace
{
// "3221225472 bytes long; a settings file of more than 16 MiB is not read".
std::string LengthRuleText(uint64_t size)
{
  // Shifting right by 20 turns the byte limit into whole MiB, rounded down.
  return std::to_string(size) + " bytes long; a settings file of more than " +
         std::to_string(kMaxSettingsFileBytes >> 20) + " MiB is not read";
}
} // namespace

std::string ReadErrorReason(int error, uint64_t size)
{
  if (error == EISDIR)
    return "it is a folder";
  if (error == ENODEV)
    return "it is not a regular file";
  // EFBIG only gets the length sentence when the given size is past the limit. Otherwise it falls
  // back to the system's words.
  if (error == EFBIG && size > kMaxSettingsFileBytes)
    return "it is " + LengthRuleText(size);
  return std::strerror(error);
}

std::string TooLongToSaveOverReason(uint64_t size)
{
  return "is " + LengthRuleText(size) + ", and no preference is saved over it";
}

std::string UnreadableFileLine(const UserFileProblem& problem)
{
  return "Could not read " + PrintableName(problem.path) + ": " + problem.reason;
}

std::string UserFileProblemLine(const UserFileProblem& problem)
{
  switch (problem.kind)
  {
  // kUnreadable leaves the switch and gets UnreadableFileLine below, as does any value outside the
  // three kinds.
  case UserFileProblem::Kind::kUnreadable:
    break;
  case UserFileProblem::Kind::kReadInPart:
    return "Read only part of " + PrintableName(problem.path) + ": " + problem.reason;
  case UserFileProblem::Kind::kSameProfile:
    // For kSameProfile, `reason` holds the profile's name, not a reason.
    return "Two files hold the custom headphone \"" + PrintableName(problem.reason) +
           "\": " + PrintableName(problem.other) + " is played, " + PrintableName(problem.path) +
           " is left out";
  }
  return UnreadableFileLine(problem);
}
