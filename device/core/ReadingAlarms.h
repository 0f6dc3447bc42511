#pragma once

// The alarm rule lives in common/ so that the data's counting of alarm episodes (data/core)
// follows the same rule as the live forms and the command line.
#include "common/ReadingAlarms.h"
