/*
 * Runs a private pcscd for the tests. Start picks two free TCP ports, writes a reader.conf for the
 * vpcd driver, and launches pcscd through unshare in its own mount namespace, with a temporary
 * folder bound over /run and an empty one over the drivers folder. It then polls until the socket
 * exists and a reader is listed. Shared keeps one stack per process and deletes it at exit.
 * PlaceCard and RemoveCard start and stop the virtual card program, which connects to vpcd on the
 * chosen port, and then poll SCardGetStatusChange until the slot shows the expected state.
 */
#include "tests/readers/pcsc/pcsc_stack.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winscard.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace rivo::testkit {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr const char* kDriversFolder = "/usr/lib/pcsc/drivers";
// Bounds every wait in this file: pcscd's start, a card appearing, a slot emptying, and a card
// program ending by itself.
constexpr int kStartMs = 10000;

pid_t Spawn(const std::vector<std::string>& args, const std::string& log) {
  const pid_t pid = fork();
  // The parent gets the child's pid back, or -1 if fork failed.
  if (pid != 0) return pid;
  // The child: its output goes to the log, it dies with the test process.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // Output is appended to the log; if the log cannot be opened, the child keeps the parent's
  // outputs.
  const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    dup2(fd, 1);
    dup2(fd, 2);
  }
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  // Reached only when execvp fails. _exit skips the atexit handlers that the child inherited,
  // which would otherwise delete the shared stack and remove its folder.
  _exit(127);
}

// Stops a child: SIGTERM, then SIGKILL if it has not ended within a second.
void Stop(pid_t& pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  for (int i = 0; i < 100; ++i) {
    // Reaping with WNOHANG both checks whether the child has ended and collects it, so pid can be
    // cleared.
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  // The blocking wait after SIGKILL reaps the child so that no zombie is left behind.
  waitpid(pid, nullptr, 0);
  pid = -1;
}

bool Exited(pid_t pid) {
  int status = 0;
  return waitpid(pid, &status, WNOHANG) == pid;
}

// Two free TCP ports in a row (vpcd listens on its port and the next one).
int FreePortPair() {
  for (int attempt = 0; attempt < 50; ++attempt) {
    const int a = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zeroed port asks the kernel for any free port, which getsockname then reads back into
    // addr.
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t len = sizeof addr;
    if (bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(a, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      close(a);
      continue;
    }
    const int port = ntohs(addr.sin_port);
    const int b = socket(AF_INET, SOCK_STREAM, 0);
    addr.sin_port = htons(static_cast<uint16_t>(port + 1));
    // The port after the kernel's choice is tested by binding it. Port 65535 has no next port, so
    // it counts as a failure and another attempt is made.
    const bool next_free = port < 65535 && bind(b, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    // Both sockets are closed before returning, so the pair is only known to have been free at
    // this moment.
    close(a);
    close(b);
    if (next_free) return port;
  }
  // 0 after 50 failed attempts, which Start reports as no free pair.
  return 0;
}

struct Context {
  SCARDCONTEXT handle = 0;
  bool ok = false;
  // Reaches the private pcscd only because Start has already set PCSCLITE_CSOCK_NAME in this
  // process.
  Context() { ok = SCardEstablishContext(SCARD_SCOPE_SYSTEM, nullptr, nullptr, &handle) == SCARD_S_SUCCESS; }
  ~Context() {
    if (ok) SCardReleaseContext(handle);
  }
};

// The first reader pcscd lists, "" while there is none.
std::string FirstReader() {
  Context context;
  if (!context.ok) return "";
  char names[1024];
  DWORD size = sizeof names;
  if (SCardListReaders(context.handle, nullptr, names, &size) != SCARD_S_SUCCESS) return "";
  // SCardListReaders fills a list of NUL-terminated names; reading it as one C string keeps only
  // the first name.
  return names;
}

PcscStack* g_stack = nullptr;
std::string g_why;

}  // namespace

PcscStack* PcscStack::Shared(std::string& why) {
  // Makes a failed start final: later calls return nullptr with the same reason and do not try
  // again.
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* stack = new PcscStack;
    g_why = stack->Start();
    if (g_why.empty()) {
      g_stack = stack;
      // Stop pcscd when the test program ends, however the tests went.
      std::atexit([] { delete g_stack; });
    } else {
      // Deleting runs Stop, which kills a pcscd that started but listed no reader and removes the
      // temporary folder.
      delete stack;
    }
  }
  why = g_why;
  return g_stack;
}

std::string PcscStack::Start() {
  if (!fs::exists(kVpcdDriver)) return "vsmartcard-vpcd is not installed (run scripts/bootstrap)";
  std::string pattern = (fs::temp_directory_path() / "rivo-pcsc-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return "cannot make a temporary folder";
  folder_ = pattern;
  fs::create_directories(folder_ + "/run");
  fs::create_directories(folder_ + "/no-drivers");
  fs::create_directories(folder_ + "/reader.conf.d");
  // The driver is copied out of the folder that the empty one hides.
  fs::copy_file(kVpcdDriver, folder_ + "/libifdvpcd.so");
  port_ = FreePortPair();
  if (port_ == 0) return "no two free TCP ports in a row";
  // The port appears twice: with port 35000 the file holds DEVICENAME /dev/null:35000 and
  // CHANNELID 35000. LIBPATH points at the copied driver, which stays reachable after the drivers
  // folder is hidden.
  std::ofstream(folder_ + "/reader.conf.d/vpcd") << "FRIENDLYNAME \"Virtual PCD\"\n"
                                                 << "DEVICENAME /dev/null:" << port_ << "\n"
                                                 << "LIBPATH " << folder_ << "/libifdvpcd.so\n"
                                                 << "CHANNELID " << port_ << "\n";

  std::string script = "mount --bind '" + folder_ + "/run' /run";
  // The second bind is made only when the drivers folder exists, because mount --bind needs an
  // existing target.
  if (fs::is_directory(kDriversFolder)) {
    script += " && mount --bind '" + folder_ + "/no-drivers' " + kDriversFolder;
  }
  script += " && exec pcscd --foreground --config '" + folder_ + "/reader.conf.d'";
  // Inside the namespace pcscd writes /run/pcscd/pcscd.comm; because of the bind, that is this
  // path from outside.
  socket_ = folder_ + "/run/pcscd/pcscd.comm";
  // Set before any client call, and inherited by the spawned children.
  setenv("PCSCLITE_CSOCK_NAME", socket_.c_str(), 1);
  // Root may make a mount namespace; without root (or where a container withholds
  // that right from root) a user namespace lends it.
  std::vector<std::vector<std::string>> ways;
  if (geteuid() == 0) ways.push_back({"unshare", "--mount"});
  ways.push_back({"unshare", "--mount", "--map-root-user"});
  std::string failures;
  // args is taken by value, so each way gets its own copy with the shell command appended.
  for (std::vector<std::string> args : ways) {
    args.insert(args.end(), {"sh", "-c", script});
    pcscd_ = Spawn(args, folder_ + "/pcscd.log");
    const auto deadline = Clock::now() + std::chrono::milliseconds(kStartMs);
    while (pcscd_ > 0 && Clock::now() < deadline) {
      // An early exit, such as unshare being refused the namespace, moves on to the next way.
      if (Exited(pcscd_)) {
        pcscd_ = -1;
        break;
      }
      if (fs::exists(socket_)) {
        reader_ = FirstReader();
        if (!reader_.empty()) return "";
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (pcscd_ > 0) break;  // it runs but lists no reader: another way will not help
  }
  // pcscd_ is at most 0 only when every way's process exited. Otherwise the run timed out while
  // pcscd was still running, and the log holds pcscd's own output.
  if (pcscd_ <= 0) return "pcscd did not start in a private mount namespace: " + Log();
  return "pcscd listed no reader within " + std::to_string(kStartMs) + " ms: " + Log();
}

void PcscStack::Stop() {
  testkit::Stop(card_);
  testkit::Stop(pcscd_);
  unsetenv("PCSCLITE_CSOCK_NAME");
  std::error_code ec;
  // The error_code overload keeps remove_all from throwing, since Stop runs from the destructor.
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

PcscStack::~PcscStack() { Stop(); }

std::string PcscStack::Log() const {
  std::ifstream in(folder_ + "/pcscd.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool PcscStack::CardPresent() {
  Context context;
  if (!context.ok) return false;
  SCARD_READERSTATE state{};
  state.szReader = reader_.c_str();
  state.dwCurrentState = SCARD_STATE_UNAWARE;
  // A zero timeout with SCARD_STATE_UNAWARE returns the current state at once instead of waiting
  // for a change.
  if (SCardGetStatusChange(context.handle, 0, &state, 1) != SCARD_S_SUCCESS) return false;
  return (state.dwEventState & SCARD_STATE_PRESENT) != 0;
}

bool PcscStack::WaitSlot(bool present, int timeout_ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    // Polls every 10 ms. The deadline is checked first, so a zero timeout returns false without
    // looking at the slot.
    if (CardPresent() == present) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

bool PcscStack::PlaceCard(const std::string& image, const std::vector<std::string>& extra) {
  // Any earlier card program is stopped first, so calling Place a second time swaps cards on the
  // same reader.
  RemoveCard();
  std::vector<std::string> args = {RIVO_TEST_PCSC_CARD_PROGRAM, "--port", std::to_string(port_), "--image", image};
  args.insert(args.end(), extra.begin(), extra.end());
  card_ = Spawn(args, folder_ + "/card.log");
  return WaitSlot(true, kStartMs);
}

bool PcscStack::RemoveCard() {
  // With no card program running, the slot counts as already empty and there is nothing to wait
  // for.
  if (card_ <= 0) return true;
  testkit::Stop(card_);
  return WaitSlot(false, kStartMs);
}

bool PcscStack::WaitCardGone() {
  const auto deadline = Clock::now() + std::chrono::milliseconds(kStartMs);
  // Unlike RemoveCard, no signal is sent; the program is only reaped once it ends on its own.
  while (card_ > 0 && Clock::now() < deadline) {
    if (Exited(card_))
      card_ = -1;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A program still running at the deadline makes this false without checking the slot.
  return card_ <= 0 && WaitSlot(false, kStartMs);
}

}  // namespace rivo::testkit
