// Publishing the line's device path under a name of the user's choice.
#pragma once

#include <string>

namespace rivo::sim {

// Points `link` at `target`, replacing an old symlink there (a previous run's), never a
// file or directory. False with a one-line reason in `error`.
bool PublishLink(const std::string& link, const std::string& target, std::string& error);

// Removes `link` only if it still points at `target`: a newer run may have taken it over.
void RemoveLinkIfOurs(const std::string& link, const std::string& target);

}  // namespace rivo::sim
