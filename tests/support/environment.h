// The process environment for tests, the same on every system (posix/, windows/).
#pragma once

#include <string>

namespace rivo::testkit {

// Sets a variable of this process; an empty value counts as unset for the control.
void SetEnv(const std::string& name, const std::string& value);
void UnsetEnv(const std::string& name);

// This process's number, to keep the files of test programs running side by side apart.
int ProcessId();

// A library every system has, which is no card reader ("libm.so.6", "kernel32.dll").
const char* SystemLibraryName();

// Sets a variable for a scope and puts back what was there before.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::string saved_;
  bool had_ = false;
};

}  // namespace rivo::testkit
