// The program rivo-sim as a script runs it: path printed and link made before it
// serves, link removed on SIGTERM, one clear line and a non-zero status when it cannot run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "sim/command_table.h"
#include "tests/sim/raw_client.h"

namespace rivo::sim::testing {
namespace {

using std::chrono::milliseconds;

// pid -1 and a null stream mean the launch failed.
struct Started {
  pid_t pid = -1;
  FILE* out = nullptr;  // the program's standard output
};

// The child sends both stdout and stderr into the pipe, so error lines are read the same way as
// the path. If execv fails, _exit(127) ends the child. The parent closes the write end so reads
// see end of file once the child exits.
Started Launch(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(out[1], STDERR_FILENO);
    close(out[0]);
    std::vector<char*> argv;
    std::vector<std::string> storage{RIVO_SIM_PROGRAM};
    storage.insert(storage.end(), args.begin(), args.end());
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  return {pid, fdopen(out[0], "r")};
}

// Returns an empty string at end of file or on error and strips one trailing newline; a line
// longer than 511 characters comes back in pieces.
std::string ReadLine(FILE* f) {
  char buffer[512];
  if (!std::fgets(buffer, sizeof buffer, f)) return "";
  std::string line(buffer);
  if (!line.empty() && line.back() == '\n') line.pop_back();
  return line;
}

// The exit status, or 128 plus the signal number if the child was killed by a signal.
int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The first output line must be a /dev/pts path, and the link must already point to it when that
// line is read. Machines 1 to 3 answer with their number at byte 5; machine 4 stays silent.
// SIGTERM must give exit status 0 and remove the link.
TEST(Program, PrintsThePathServesAndCleansUpOnSigterm) {
  const std::string link = "/tmp/rivo-sim-program-" + std::to_string(getpid());
  Started p = Launch({"--machines", "1-3", "--records", "25", "--link", link});
  ASSERT_GT(p.pid, 0);
  const std::string path = ReadLine(p.out);
  ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;
  char target[256];
  const ssize_t n = readlink(link.c_str(), target, sizeof target);  // made before the path was printed
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(target, static_cast<std::size_t>(n)), path);

  {
    RawClient client(link);
    for (const uint8_t machine : std::vector<uint8_t>{1, 2, 3}) {
      client.Write(Request(machine, code::kGetMachineParms, {}));
      const auto block = client.ReadExactly(49, milliseconds(2000));
      ASSERT_EQ(block.size(), 49u) << int{machine};
      EXPECT_EQ(block[5], machine);
    }
    client.Write(Request(4, code::kGetMachineParms, {}));
    EXPECT_TRUE(client.ReadUntilQuiet(milliseconds(300), milliseconds(500)).empty());
  }
  kill(p.pid, SIGTERM);
  EXPECT_EQ(Wait(p.pid), 0);
  fclose(p.out);
  struct stat st {};
  EXPECT_NE(lstat(link.c_str(), &st), 0);
}

// For each bad argument set, the first line must start with "rivo-sim: " and the second read must
// hit end of file. That second read returns only once the child has exited and the pipe has
// closed.
TEST(Program, CannotRunIsOneLineAndNonZero) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--machines", "0"}, std::vector<std::string>{"--link", "/nonexistent-dir/com1"}}) {
    Started p = Launch(args);
    ASSERT_GT(p.pid, 0);
    const std::string first = ReadLine(p.out);
    const std::string second = ReadLine(p.out);
    EXPECT_NE(Wait(p.pid), 0) << args[0];
    fclose(p.out);
    EXPECT_EQ(first.rfind("rivo-sim: ", 0), 0u) << first;
    EXPECT_EQ(second, "") << "more than one line";
  }
}

}  // namespace
}  // namespace rivo::sim::testing
