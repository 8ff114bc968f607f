// rivo::sim::Line — a line of simulated water controllers on a pseudo-terminal.
//
// It is the other end of the wire for everything that talks to controllers here: the
// program rivo-sim runs one until interrupted, and a test runs one on a thread:
//
//   rivo::sim::LineOptions options;
//   options.machines = {1, 2, 3};
//   options.records = 25;
//   rivo::sim::Line line(options);
//   if (!line.Start()) FAIL() << line.Error();
//   ... open line.SlavePath() (or set RIVO_COM1 to it) and talk ...
//   line.Machine(2)->settings.rate_a;  line.Log();
//   line.Stop();  // also done by the destructor
//
// The line
// - answers every command code with a reply of exactly the length the client waits for
//   (table in sim/command_table.h), built like a request frame: 96 34 55 88, machine, FF,
//   code, N, data, XOR, sum, 83. Only the addressed machine answers; nobody answers
//   machine 0, the broadcast address, though every machine applies a display broadcast;
// - applies writes, so a later query shows them (machine state in sim/machine_state.h,
//   what is refused in sim/machine.h);
// - gives no answer to a frame with a wrong check byte or end byte or an unknown code,
//   logs it as rejected, and skips noise between frames (sim/frame_parser.h);
// - paces its output at the line's rate, 10 bits a byte (a 30-byte reply takes 31.25 ms
//   at 9600 baud), after each machine's answer delay;
// - adds a record to a random machine every `traffic` period, stamped with its clock;
// - misbehaves on demand, reproducibly from the seed (sim/faults.h);
// - logs every frame and every reply (sim/frame_log.h).
//
// The parameter block (reply to GetMachineParms, code 0x35)
//
//   The newer generation ("新版", version 2.0) answers 49 bytes, 38 data bytes;
//   the older generation ("老版", version 1.0) answers 47 bytes, 36 data bytes.
//   Both are whole frames; index 4 holds the machine number as in every reply, and
//   index 5 holds it again in place of FF, where the block's readers look for it.
//   Positions (two-byte values high byte first; unlisted data positions are 0):
//
//   field                                   newer (49)  older (47)
//   machine number                          4, 5        4, 5
//   customer number                         11          12
//   sector number                           12          13
//   work mode (1-5)                         13          -
//   rate A, B, C                            16, 17, 18  21, 22, 23
//   charging interval                       19          41
//   infrared mode                           20          24
//   display mode                            21          25
//   limit time                              25-26       -
//   charging pulse value                    34-35       -
//   flowmeter check (0 off, else on)        36          -
//   charging mode (0 pause first, else      38          -
//     charge first)
//   number of lost cards                    42-43       -
//   XOR, sum, 83                            46, 47, 48  44, 45, 46
//
// Every other reply:
//   acknowledgement (12 bytes)   index 8: 0 done, 1 nothing there
//   SetInfrared (13)             index 8: 0, index 9: the infrared mode now set
//   SetMaxaddMoney (13)          index 8-9: the amount now set
//   SetInfraredDistance (15)     index 8-9: the distance now set (a value beyond the
//                                sensor's reach is set to the reach), 10-11: the reach
//   GetRecordCount (22)          index 9-10: the number of records
//   record replies (30)          layout in sim/record.h; 0x32 and 0x33 mark the record as
//                                read out (its flag, index 25, is 1 from then on), 0x37 does
//                                not; 0x33 reads the newest record. No record at a
//                                position, or an empty store: a 12-byte acknowledgement
//                                with 1, which a record read does not accept.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/frame_log.h"
#include "sim/line_options.h"
#include "sim/machine_state.h"
#include "sim/pseudo_terminal.h"

namespace rivo::sim {

class LineEngine;
struct Piece;

class Line {
 public:
  explicit Line(LineOptions options);
  ~Line();
  Line(const Line&) = delete;
  Line& operator=(const Line&) = delete;

  // Makes the pseudo-terminal, publishes the link, opens the log file and starts serving
  // on a thread of its own. False (nothing left behind) with a one-line Error() when the
  // options are wrong or any of that fails. Call once.
  bool Start();

  // Stops serving, closes the pseudo-terminal and removes the link if it is still ours.
  void Stop();

  const std::string& Error() const { return error_; }
  const std::string& SlavePath() const { return pty_path_; }
  const LineOptions& Options() const { return options_; }

  // Serving: started and neither stopped nor vanished.
  bool Running() const { return running_; }
  // The line-wide vanish fault struck: the pseudo-terminal is closed, the link removed.
  bool Vanished() const { return vanished_; }

  // Everything received and sent so far, oldest first.
  std::vector<LogEntry> Log() const { return log_.Entries(); }

  // A copy of the machine that now answers to `number`, if any.
  std::optional<MachineState> Machine(int number) const;
  std::vector<MachineState> Machines() const;

 private:
  void Serve();
  void Send(const std::vector<Piece>& pieces);
  bool WritePaced(const std::vector<uint8_t>& bytes);
  bool WriteAll(const uint8_t* bytes, std::size_t count);
  bool PauseUntil(std::chrono::steady_clock::time_point deadline);  // false when stopping
  void Vanish();
  void Shutdown();

  const LineOptions options_;
  std::string error_;
  std::string pty_path_;
  FrameLog log_;
  PseudoTerminal pty_;
  bool link_published_ = false;
  int wake_[2] = {-1, -1};

  mutable std::mutex engine_mutex_;
  std::unique_ptr<LineEngine> engine_;
  std::chrono::steady_clock::time_point start_;

  std::mutex stop_mutex_;
  std::condition_variable stop_cv_;
  bool stop_ = false;
  std::atomic<bool> running_{false};
  std::atomic<bool> vanished_{false};
  std::thread thread_;
};

}  // namespace rivo::sim
