#include "sim/line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include "sim/line_engine.h"
#include "sim/symlink_publisher.h"

namespace rivo::sim {
namespace {

using std::chrono::duration_cast;
using std::chrono::microseconds;
using std::chrono::milliseconds;

// A client that stops reading fills the pty; after this long its unread input is
// thrown away, as a real receiver overruns, instead of stalling the line for good.
constexpr milliseconds kOverrunAfter{1000};
constexpr milliseconds kIdlePoll{500};

int PollTimeoutMs(SimClock::time_point now, SimClock::time_point deadline) {
  if (deadline <= now) return 0;
  const auto ms = std::chrono::ceil<milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(ms, kIdlePoll.count()));
}

}  // namespace

Line::Line(LineOptions options) : options_(std::move(options)) {}

Line::~Line() { Stop(); }

bool Line::Start() {
  if (engine_ || thread_.joinable()) {
    error_ = "the line was started already";
    return false;
  }
  error_ = Validate(options_);
  if (!error_.empty()) return false;
  log_.SetMemoryLimit(options_.log_memory_limit);
  if (!options_.log_file.empty() && !log_.OpenFile(options_.log_file)) {
    error_ = "cannot write the log file " + options_.log_file + ": " + std::strerror(errno);
    return false;
  }
  if (!pty_.Open(error_)) return false;
  pty_path_ = pty_.SlavePath();
  if (!options_.link.empty()) {
    if (!PublishLink(options_.link, pty_path_, error_)) {
      pty_.Close();
      return false;
    }
    link_published_ = true;
  }
  if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    error_ = std::string("cannot make a wake-up pipe: ") + std::strerror(errno);
    Shutdown();
    return false;
  }
  start_ = SimClock::now();
  engine_ = std::make_unique<LineEngine>(options_, log_, start_);
  running_ = true;
  thread_ = std::thread([this] {
    // A paced byte is due at its wire time: no timer slack (50 us by default) on
    // this thread's waits, or every reply at 115200 baud would come late.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    Serve();
  });
  return true;
}

void Line::Stop() {
  {
    std::lock_guard lock(stop_mutex_);
    stop_ = true;
  }
  stop_cv_.notify_all();
  if (wake_[1] >= 0) {
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = write(wake_[1], &byte, 1);
  }
  if (thread_.joinable()) thread_.join();
  Shutdown();
}

void Line::Shutdown() {
  running_ = false;
  pty_.Close();
  if (link_published_) {
    RemoveLinkIfOurs(options_.link, pty_path_);
    link_published_ = false;
  }
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

std::optional<MachineState> Line::Machine(int number) const {
  std::lock_guard lock(engine_mutex_);
  if (!engine_) return std::nullopt;
  const MachineState* state = engine_->Find(number);
  if (state == nullptr) return std::nullopt;
  return *state;
}

std::vector<MachineState> Line::Machines() const {
  std::lock_guard lock(engine_mutex_);
  return engine_ ? engine_->Machines() : std::vector<MachineState>{};
}

bool Line::PauseUntil(SimClock::time_point deadline) {
  std::unique_lock lock(stop_mutex_);
  return !stop_cv_.wait_until(lock, deadline, [this] { return stop_; });
}

void Line::Vanish() {
  // Let the client take the last reply first: a hang-up discards what it has not read.
  // Written bytes reach the slave's queue a moment later, so wait for them to show up
  // there and then to be taken.
  const auto settled = SimClock::now() + milliseconds(20);
  const auto deadline = SimClock::now() + kOverrunAfter;
  int waiting = 0;
  while (SimClock::now() < deadline) {
    if (ioctl(pty_.KeptSlave(), FIONREAD, &waiting) != 0) break;
    if (waiting == 0 && SimClock::now() >= settled) break;
    if (!PauseUntil(SimClock::now() + milliseconds(2))) break;
  }
  // Closing both sides is what a pulled USB adapter looks like to a client: end of file.
  pty_.Close();
  if (link_published_) {
    RemoveLinkIfOurs(options_.link, pty_path_);
    link_published_ = false;
  }
  vanished_ = true;
  running_ = false;
}

void Line::Serve() {
  std::vector<uint8_t> buffer(4096);
  SimClock::time_point last_input = SimClock::now();
  while (true) {
    {
      std::lock_guard lock(stop_mutex_);
      if (stop_) return;
    }
    SimClock::time_point deadline = SimClock::now() + kIdlePoll;
    {
      std::lock_guard lock(engine_mutex_);
      if (auto traffic = engine_->NextTrafficAt()) deadline = std::min(deadline, *traffic);
      if (engine_->HasPartialFrame()) deadline = std::min(deadline, last_input + options_.frame_timeout);
    }
    pollfd fds[2] = {{pty_.Master(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    const int ready = poll(fds, 2, PollTimeoutMs(SimClock::now(), deadline));
    if (ready < 0 && errno != EINTR) return;
    if (fds[1].revents != 0) continue;  // Stop() wrote; the loop head sees it

    const SimClock::time_point now = SimClock::now();
    std::vector<Piece> pieces;
    bool vanished = false;
    if (fds[0].revents & POLLIN) {
      const ssize_t n = read(pty_.Master(), buffer.data(), buffer.size());
      if (n > 0) {
        last_input = now;
        std::lock_guard lock(engine_mutex_);
        pieces = engine_->Receive(std::span<const uint8_t>(buffer.data(), static_cast<std::size_t>(n)), now);
        vanished = engine_->Vanished();
        // The client's write reaches the pty at once, but on a wire the machine has
        // the request only once its last byte has come in: the answer delay counts
        // from there. (An echo is sent as the request goes out, paced like it.)
        if (options_.pacing && !pieces.empty() && pieces.front().kind != Verdict::kEcho) {
          pieces.front().wait +=
              duration_cast<microseconds>(std::chrono::duration<double>(10.0 * static_cast<double>(n) / options_.baud));
        }
      }
    } else if (fds[0].revents & (POLLHUP | POLLERR)) {
      // Only while no slave is open, which the kept slave prevents; do not spin.
      if (!PauseUntil(now + milliseconds(10))) return;
    }
    {
      std::lock_guard lock(engine_mutex_);
      if (engine_->HasPartialFrame() && now - last_input >= options_.frame_timeout) {
        engine_->AbandonPartialFrame(now);
      }
      if (auto traffic = engine_->NextTrafficAt(); traffic && *traffic <= now) engine_->RunTraffic(now);
    }
    Send(pieces);
    if (vanished) {
      Vanish();
      return;
    }
  }
}

void Line::Send(const std::vector<Piece>& pieces) {
  for (const Piece& piece : pieces) {
    if (!PauseUntil(SimClock::now() + piece.wait)) return;
    if (!WritePaced(piece.bytes)) return;
    log_.Add(LogEntry{std::chrono::duration<double>(SimClock::now() - start_).count(), Direction::kOut, piece.bytes,
                      piece.kind, piece.machine, piece.note});
  }
}

bool Line::WritePaced(const std::vector<uint8_t>& bytes) {
  if (!options_.pacing) return WriteAll(bytes.data(), bytes.size());
  // A byte is on the far end once its 10 bits have gone by; never earlier.
  const std::chrono::duration<double> byte_time(10.0 / options_.baud);
  const SimClock::time_point t0 = SimClock::now();
  std::size_t written = 0;
  while (written < bytes.size()) {
    const double elapsed = std::chrono::duration<double>(SimClock::now() - t0).count();
    const auto due = std::min(bytes.size(), static_cast<std::size_t>(std::floor(elapsed / byte_time.count())));
    if (due > written) {
      if (!WriteAll(bytes.data() + written, due - written)) return false;
      written = due;
      continue;
    }
    const auto next = t0 + duration_cast<SimClock::duration>(byte_time * static_cast<double>(written + 1));
    if (!PauseUntil(next)) return false;
  }
  return true;
}

bool Line::WriteAll(const uint8_t* bytes, std::size_t count) {
  SimClock::time_point stalled_since{};
  while (count > 0) {
    const ssize_t n = write(pty_.Master(), bytes, count);
    if (n > 0) {
      bytes += n;
      count -= static_cast<std::size_t>(n);
      stalled_since = {};
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const SimClock::time_point now = SimClock::now();
    if (stalled_since == SimClock::time_point{}) stalled_since = now;
    if (now - stalled_since >= kOverrunAfter) {
      tcflush(pty_.KeptSlave(), TCIFLUSH);
      log_.Add(LogEntry{std::chrono::duration<double>(now - start_).count(),
                        Direction::kOut,
                        {},
                        Verdict::kDropped,
                        -1,
                        "the client stopped reading: its unread input was discarded"});
      stalled_since = {};
    }
    pollfd fd{pty_.Master(), POLLOUT, 0};
    poll(&fd, 1, 20);
    std::lock_guard lock(stop_mutex_);
    if (stop_) return false;
  }
  return true;
}

}  // namespace rivo::sim
