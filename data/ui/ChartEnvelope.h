#pragma once

// The envelope of a line through very many points lives in data/core, so the chart of the
// window and the chart painter of the report and the command line draw it the same way.
#include "data/core/ChartEnvelope.h"
