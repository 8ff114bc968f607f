// The whole path: the rivo program, a real pseudo-terminal, a peer on its far end.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <thread>

#include "control/variant.h"
#include "tests/support/pty_pair.h"

namespace rivo::testkit {
namespace {

using nlohmann::json;

// Runs `rivo exec` with `env` on the given input lines; returns its output lines.
std::vector<json> RunRivo(const std::string& env, const std::string& input) {
  // The input goes into a mkstemp file that is redirected to stdin. The command is the env
  // assignments, then the program and exec, so those variables apply only to that run.
  char in_path[] = "/tmp/rivo-exec-XXXXXX";
  const int fd = mkstemp(in_path);
  EXPECT_GE(fd, 0);
  close(fd);
  std::ofstream(in_path) << input;
  const std::string command = env + " " + RIVO_CLI_PROGRAM + " exec < " + in_path;
  std::vector<json> out;
  if (FILE* p = popen(command.c_str(), "r")) {
    // Each output line is parsed as JSON, and a 64 KiB buffer bounds the line length; pclose must
    // report a zero exit status.
    char line[65536];
    while (std::fgets(line, sizeof line, p)) out.push_back(json::parse(line));
    EXPECT_EQ(pclose(p), 0);
  }
  unlink(in_path);
  return out;
}

TEST(ExecOverPty, PortSession) {
  PtyPair pty;
  // COM3 maps to the pty slave and COM4 to a device that does not exist.
  const auto out = RunRivo("RIVO_COM3=" + pty.SlavePath() + " RIVO_COM4=/dev/rivo-no-such-device",
                           "[\"OpenComm\",3,9600]\n[\"OpenComm\",3,9600]\n[\"LastError\"]\n[\"CloseComm\",3]\n"
                           "[\"CloseComm\",9]\n[\"OpenComm\",4,9600]\n[\"OpenComm\",4,9600]\n[\"CloseComm\",4]\n");
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0]["result"], 0);
  // The second open of port 3 gives -1, and LastError then reports the port as in use.
  EXPECT_EQ(out[1]["result"], -1);
  EXPECT_EQ(out[2]["result"], "Error (-1): CommOpen - Port in use.");
  EXPECT_EQ(out[3]["result"], 0);
  // Closing port 9, which was never opened, still returns 0.
  EXPECT_EQ(out[4]["result"], 0);
  EXPECT_EQ(out[5]["result"], ENOENT) << "a device that does not exist gives the system's code";
  EXPECT_EQ(out[6]["result"], ENOENT) << "and the port is not left in use";
  EXPECT_EQ(out[7]["result"], 0);
}

TEST(ExecOverPty, GetMachineParmsByteForByte) {
  PtyPair pty;
  Bytes seen;
  // The peer thread reads what rivo sends, then answers with a 47-byte block whose byte 5 is 11.
  std::thread machine([&] {
    seen = pty.Read(5000, 100);
    Bytes block(47, 0);
    block[5] = 11;
    pty.Write(block);
  });
  const auto out =
      RunRivo("RIVO_COM3=" + pty.SlavePath(),
              "[\"OpenComm\",3,9600]\n[\"Delaytime\",2]\n[\"GetMachineParms\",3,11,[]]\n[\"CloseComm\",3]\n");
  // The thread is joined before seen is checked, because the thread writes it.
  machine.join();
  EXPECT_EQ(ToHex(seen), "96 34 55 88 0B FF 35 00 00 00 83");
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[2]["result"], 0);
  // The output array comes back with 50 elements: byte 5 of the block appears at index 5, and the
  // last element is 0.
  ASSERT_EQ(out[2]["args"][2].size(), 50u);
  EXPECT_EQ(out[2]["args"][2][5], 11);
  EXPECT_EQ(out[2]["args"][2][49], 0);
}

}  // namespace
}  // namespace rivo::testkit
