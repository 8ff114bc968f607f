/*
 * Publishes a symlink that points at a device path, and later takes it away only if it is still
 * ours. PublishLink builds the link under a temporary name and renames it over the real one, and
 * RemoveLinkIfOurs compares the link's text with the target before it unlinks.
 */
#include "sim/symlink_publisher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace rivo::sim {

bool PublishLink(const std::string& link, const std::string& target, std::string& error) {
  struct stat st {};
  // A name that does not exist passes, because lstat fails; anything there other than a symlink is
  // refused.
  if (lstat(link.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
    error = "cannot publish the line at " + link + ": it exists and is not a symlink";
    return false;
  }
  // Made aside and renamed over, so a client never finds the name missing or half made.
  const std::string temporary = link + ".rivo-sim-" + std::to_string(getpid());
  // Clears a leftover temporary from an earlier run with the same pid, because symlink fails on an
  // existing name.
  unlink(temporary.c_str());
  if (symlink(target.c_str(), temporary.c_str()) != 0 || rename(temporary.c_str(), link.c_str()) != 0) {
    error = "cannot publish the line at " + link + ": " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

void RemoveLinkIfOurs(const std::string& link, const std::string& target) {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink writes no terminating NUL, so the comparison uses its returned length; a target whose
  // text differs in any way is left alone.
  if (n > 0 && std::string(buffer.data(), static_cast<std::size_t>(n)) == target) unlink(link.c_str());
}

}  // namespace rivo::sim
