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
