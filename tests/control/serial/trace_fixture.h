// A trace file of the test's own, set through RIVO_TRACE for the length of a test.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "control/serial/frame_trace.h"
#include "tests/control/serial/scripted_comm_fixture.h"
#include "tests/support/environment.h"

namespace rivo::serial {

// Returns the file's lines with their line ends taken off; a file that is missing or cannot be
// opened gives an empty list, as the read loop never runs.
inline std::vector<std::string> Lines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class CommTrace : public testkit::ScriptedComm {
 protected:
  void SetUp() override {
    // The process id and the test's name make the path belong to this run and this test alone, and
    // a file left from an earlier run is removed first.
    file_ = std::filesystem::temp_directory_path() /
            ("rivo-trace-" + std::to_string(testkit::ProcessId()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log");
    std::filesystem::remove(file_);
  }
  void TearDown() override {
    // RIVO_TRACE is cleared and the setting reloaded before the file is removed, so no later test
    // writes here; the ports the test opened are closed last, in the base class.
    testkit::UnsetEnv("RIVO_TRACE");
    ReloadTraceSetting();
    std::filesystem::remove(file_);
    ScriptedComm::TearDown();
  }
  void TraceTo(const std::filesystem::path& file) {
    testkit::SetEnv("RIVO_TRACE", file.string());
    ReloadTraceSetting();
  }

  std::filesystem::path file_;
};

}  // namespace rivo::serial
