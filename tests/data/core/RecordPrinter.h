#pragma once

#include "data/core/MeasureTable.h"

#include <ostream>

// Readable records in failure messages.
inline void PrintTo(const TMeasureRecord& r, std::ostream* os)
{
    *os << "{" << r.RecNo << ", " << r.MeaValue << ", " << r.Unit.toStdString() << ", " << r.Ems.toStdString() << ", "
        << r.Time.toStdString() << ", " << r.Date.toStdString() << ", " << r.DataGroupIndex << "}";
}
