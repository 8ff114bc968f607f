// A line's link settings (fast exchange mode, echo suppression, the quiet gap) and
// whether this build's control can honour them. A site that asks for a setting the
// control lacks is refused before anything runs, never quietly read the slow way.
#pragma once

#include <string>

#include "collect/site.h"
#include "control/rivo.h"

namespace rivo::collect {

// "" when the control can run `line` as asked, else "FIELD: why not".
std::string LinkSettingsProblem(const LineSpec& line);

// Puts the line's settings on a control before its port is opened.
void ApplyLinkSettings(CRivo& control, const LineSpec& line);

}  // namespace rivo::collect
