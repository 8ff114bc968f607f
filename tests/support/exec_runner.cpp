/*
 * Writes the calls to calls.jsonl in the folder, runs the program through the shell with that file
 * as its input and stderr thrown away, and parses each output line as one JSON value.
 */
#include "tests/support/exec_runner.h"

#include <cstdio>
#include <fstream>

namespace rivo::testkit {

std::vector<nlohmann::json> RunExec(const std::string& program, const std::string& env, const std::string& folder,
                                    const std::string& calls) {
  const std::string in = folder + "/calls.jsonl";
  // The temporary stream is flushed and closed at the end of this statement, before the shell
  // reads the file.
  std::ofstream(in) << calls;
  std::vector<nlohmann::json> out;
  FILE* p = popen((env + " " + program + " exec < " + in + " 2>/dev/null").c_str(), "r");
  char line[8192];
  while (p && std::fgets(line, sizeof line, p)) out.push_back(nlohmann::json::parse(line));
  if (p) pclose(p);
  return out;
}

}  // namespace rivo::testkit
