#include "UserFileProblem.h"

#include "UserFileNames.h"

#include <cerrno>
#include <cstring>

std::string ReadErrorReason(int error)
{
  if (error == EISDIR)
    return "it is a folder";
  if (error == ENODEV)
    return "it is not a regular file";
  return std::strerror(error);
}

std::string UnreadableFileLine(const UserFileProblem& problem)
{
  return "Could not read " + PrintableName(problem.path) + ": " + problem.reason;
}

std::string UserFileProblemLine(const UserFileProblem& problem)
{
  switch (problem.kind)
  {
  case UserFileProblem::Kind::kUnreadable:
    break;
  case UserFileProblem::Kind::kReadInPart:
    return "Read only part of " + PrintableName(problem.path) + ": " + problem.reason;
  case UserFileProblem::Kind::kSameProfile:
    return "Two files hold the custom headphone \"" + PrintableName(problem.reason) +
           "\": " + PrintableName(problem.other) + " is played, " + PrintableName(problem.path) +
           " is left out";
  }
  return UnreadableFileLine(problem);
}
