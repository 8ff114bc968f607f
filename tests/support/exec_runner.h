// Runs `rivo exec` on a list of calls, one JSON array a line, and hands back its
// answers, one JSON object a line.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace rivo::testkit {

// `env` (assignments such as "RIVO_READER_LIB=x") goes before the program; the
// calls are written to a file in `folder` first.
std::vector<nlohmann::json> RunExec(const std::string& program, const std::string& env, const std::string& folder,
                                    const std::string& calls);

}  // namespace rivo::testkit
