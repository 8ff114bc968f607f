/*
 * SetEnv and UnsetEnv hand over to the control's host environment routines. ScopedEnv uses getenv
 * to note whether the variable existed and what it held before setting it, and its destructor
 * restores that value or unsets the variable.
 */
#include "tests/support/environment.h"

#include <cstdlib>

#include "control/host/environment.h"

namespace rivo::testkit {

void SetEnv(const std::string& name, const std::string& value) { host::SetVariable(name, value); }
void UnsetEnv(const std::string& name) { host::UnsetVariable(name); }

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
  if (const char* old = std::getenv(name_.c_str())) {
    saved_ = old;
    had_ = true;
  }
  SetEnv(name_, value);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    SetEnv(name_, saved_);
  } else {
    UnsetEnv(name_);
  }
}

}  // namespace rivo::testkit
