#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "cli/service_log.h"

namespace rivo::cli {

bool StandardErrorIsJournal() {
  // systemd sets JOURNAL_STREAM to "DEVICE:INODE" of the stream it connects standard
  // output and error to; only a standard error that is that very stream counts.
  const char* named = std::getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  if (!named || std::sscanf(named, "%llu:%llu", &device, &inode) != 2) return false;
  struct stat st {};
  return fstat(2, &st) == 0 && st.st_dev == device && st.st_ino == inode;
}

}  // namespace rivo::cli
