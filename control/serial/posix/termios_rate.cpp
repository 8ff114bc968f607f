#include "control/serial/posix/termios_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "control/serial/line_rates.h"

namespace rivo::serial {
namespace {

// Rates with a constant of their own. They are set by that constant, so that
// programs still on the old interface read the rate back; every other rate goes as
// BOTHER with the number itself.
struct NamedRate {
  uint32_t baud;
  tcflag_t code;
};
// clang-format off
constexpr NamedRate kNamedRates[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},
    {150, B150},         {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};
// clang-format on
static_assert(kNamedRates[0].baud == kLowestBaud && kNamedRates[std::size(kNamedRates) - 1].baud == kHighestBaud,
              "the offered line rates are the named ones");

tcflag_t RateCode(uint32_t baud) {
  for (const NamedRate& r : kNamedRates) {
    if (r.baud == baud) return r.code;
  }
  return BOTHER;
}

int Ioctl(int fd, unsigned long request, termios2* t) {
  for (;;) {
    if (::ioctl(fd, request, t) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

int SetTermiosRate(int fd, uint32_t baud) {
  if (baud == 0) return EINVAL;  // B0 would hang up the line
  termios2 t{};
  if (int err = Ioctl(fd, TCGETS2, &t)) return err;
  // The input rate follows the output rate (its IBSHIFT bits left 0).
  t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
  t.c_cflag |= RateCode(baud);
  t.c_ispeed = baud;
  t.c_ospeed = baud;
  if (int err = Ioctl(fd, TCSETS2, &t)) return err;
  // A driver that cannot reach the rate sets the nearest it can (or falls back to
  // another) and says so only in what it reports back.
  termios2 back{};
  if (int err = Ioctl(fd, TCGETS2, &back)) return err;
  const double off = std::abs(static_cast<double>(back.c_ospeed) - baud) / baud;
  return off > 0.02 ? EINVAL : 0;
}

int GetTermiosRate(int fd, uint32_t& baud) {
  termios2 t{};
  if (int err = Ioctl(fd, TCGETS2, &t)) return err;
  baud = t.c_ospeed;
  return 0;
}

}  // namespace rivo::serial
