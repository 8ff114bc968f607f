// Built against the installed librivo-dev alone (pkg-config rivo): opens the line on
// the device given and prints the record count of one machine.
//   record_count DEVICE MACHINE
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "control/rivo.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: record_count DEVICE MACHINE\n");
    return 2;
  }
  setenv("RIVO_COM1", argv[1], 1);
  rivo::CRivo control;
  control.SetDelaytime(2);
  if (control.OpenComm(1, 9600) != 0) {
    std::fprintf(stderr, "record_count: %s\n", control.LastError().c_str());
    return 1;
  }
  rivo::Variant count;
  const int32_t result = control.GetRecordCount(1, static_cast<int16_t>(std::atoi(argv[2])), count);
  control.CloseComm(1);
  if (result != 0) {
    std::fprintf(stderr, "record_count: %s\n", control.LastError().c_str());
    return 1;
  }
  // A count comes as a double, as an automation client sees it.
  std::printf("%.0f\n", std::get<double>(count));
  return 0;
}
