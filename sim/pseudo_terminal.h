// The pseudo-terminal a line lives on. The master side is the line's; clients open the
// slave by its path. A slave descriptor is kept open for the life of the line so that the
// line stays up while clients close and reopen it, and both sides are raw: 8-bit clean,
// no echo, and FIONREAD on the slave counts bytes as they arrive.
#pragma once

#include <string>

namespace rivo::sim {

class PseudoTerminal {
 public:
  PseudoTerminal() = default;
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  // False with a one-line reason in `error`.
  bool Open(std::string& error);
  void Close();  // clients then read end of file

  int Master() const { return master_; }
  int KeptSlave() const { return slave_; }
  const std::string& SlavePath() const { return slave_path_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_path_;
};

}  // namespace rivo::sim
