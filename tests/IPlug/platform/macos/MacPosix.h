#pragma once
// Forced into the syntax-only check of the user files as the macOS build
// compiles them (tests.cmake), on this system's C library: the POSIX calls
// macOS does not have are made unavailable here, so a call of one outside a
// branch for another system fails as it fails on a Mac. macOS has neither
// posix_fallocate (an optional part of POSIX) nor fallocate (Linux's own).
#include <sys/types.h>

extern "C"
{
  int posix_fallocate(int fd, off_t offset, off_t length)
      __attribute__((unavailable("macOS has no posix_fallocate")));
  int fallocate(int fd, int mode, off_t offset, off_t length)
      __attribute__((unavailable("macOS has no fallocate")));
}

// What macOS has and this C library lacks, enough for the syntax to be
// checked: a file's BSD flags (`struct stat`'s st_flags, here standing on a
// member of the same use as an unsigned integer) and the append-only flags
// of chflags(2), with their BSD values.
#include <sys/stat.h>
#define st_flags st_mode
#define UF_APPEND 0x00000004
#define SF_APPEND 0x00040000

// renamex_np(2), macOS 10.12 and later, with its flag that refuses to
// replace a file at the new name.
extern "C" int renamex_np(const char* from, const char* to, unsigned int flags);
#define RENAME_EXCL 0x00000004
