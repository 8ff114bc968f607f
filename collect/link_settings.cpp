#include "collect/link_settings.h"

namespace rivo::collect {

std::string LinkSettingsProblem(const LineSpec& line) {
  if (line.fast) return "fast: the fast exchange mode is not available in this build of the control";
  if (line.echo) return "echo: echo suppression is not available in this build of the control";
  if (line.frame_gap_ms != 0) return "frame_gap_ms: the fast exchange mode is not available in this build";
  return "";
}

void ApplyLinkSettings(CRivo& /*control*/, const LineSpec& /*line*/) {}

}  // namespace rivo::collect
