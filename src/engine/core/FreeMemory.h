#pragma once

#include <cstddef>

namespace engine {

// Gives the heap's free pages back to the system. Freed memory otherwise stays resident inside
// the allocator, so a session that drops a whole scene between runs (the pooled road, its meshes,
// the wreck) would keep the largest run's memory for good and grow by what fragmentation strands.
// Called where the game drops what it no longer uses (Resources::UnloadUnusedAssets).
void ReleaseFreeMemory();

// The process's resident memory in bytes (from /proc/self/statm), 0 where unknown.
size_t ResidentBytes();

}  // namespace engine
