#pragma once

#include <cstddef>
#include <string>

#include "engine/scene/Fields.h"

namespace vg {

// Resources read ahead on the background readers while the splash shows: the meshes and nested
// templates a scene or template names, kept until the game scene has switched in and its pools
// are built, so that building them finds them read instead of parsing them on that frame.
// Nothing waits for these reads: what is not ready when it is needed is read there as before, and
// the resource system keeps one instance per path either way. The reads are work nothing waits
// for (`BackgroundJobs::QueueUnwaited`): a headless frame, which waits for the background reads
// before it runs, does not wait for these.
class ReadAhead {
public:
    // Every "res:" reference below `data`: meshes and sound clips are known by their files; a
    // template or a sprite only where the field naming it says so ("template", "vehicleTemplates",
    // "sprite"), since a plain ".json" file may be any kind of data and a picture a texture. A
    // template read ahead has what it names read ahead too.
    static void WhatItNames(const engine::Json& data);
    // One template that code loads by its path, and what it names.
    static void Template(const std::string& path);
    // The scene file at `buildIndex` of the build table (read and parsed here; a small file).
    static void Scene(int buildIndex);
    // Lets go of everything read ahead; reads still under way are not kept when they finish.
    static void Drop();
    // Resources kept now (tests).
    static size_t Kept();
};

}  // namespace vg
