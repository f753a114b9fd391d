#pragma once

#include <cstddef>

namespace engine {

// Gives the heap's free pages back to the system. Freed memory otherwise stays resident inside
// the allocator, so a session that drops a whole scene between runs (the pooled road, its meshes,
// the wreck) would keep the largest run's memory for good and grow by what fragmentation strands.
// Called where the game drops what it no longer uses (Resources::UnloadUnusedAssets).
void ReleaseFreeMemory();

// The player's allocator settings, made first thing in main. Blocks of 128 KiB and more (textures'
// and meshes' copies in the software driver, pictures, decoded sounds) get pages of their own,
// which go back to the system when freed; by default the allocator raises that size to whatever
// block was freed last (up to 32 MiB), after which such blocks come out of the heap and strand
// its free pages between smaller ones, and it keeps up to twice that free at the heap's top.
// 20 runs with GL: 224.6 -> 240.7 MiB without, 221.4 -> 239.1 with; glibc's thread arenas (the
// rasteriser's and the workers') stayed at 16 to 17 MiB over those runs, so they are not capped.
void SetUpMemory();

// The process's resident memory in bytes (from /proc/self/statm), 0 where unknown.
size_t ResidentBytes();

}  // namespace engine
