#pragma once

#include <QtGlobal>

// The memory the machine can still give this process. Systems that overcommit memory (Linux)
// grant allocations far beyond it and kill the process when the pages are touched, so code
// about to reserve a lot asks here first instead of trusting the allocation to fail.
namespace SystemMemory {

// Bytes that can be allocated without pushing the machine into swap or the out-of-memory
// killer: free memory plus reclaimable cache (MemAvailable on Linux), lowered to what a
// control group limit leaves. -1 when the system does not tell.
qint64 Available();

} // namespace SystemMemory
