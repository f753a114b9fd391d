#pragma once

#include <cstdint>
#include <memory>

namespace engine::render {

// What a back end keeps for one resource on the graphics card (buffers, textures, frame
// buffers). Resources own theirs and bump `version` when their CPU data changes.
struct GpuObject {
    virtual ~GpuObject() = default;
    uint64_t version = 0;
};

struct GpuSlot {
    std::unique_ptr<GpuObject> object;
    uint64_t version = 1;  // of the CPU data; the back end re-uploads when they differ
    void Touch() { ++version; }
};

}  // namespace engine::render
