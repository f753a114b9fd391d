#pragma once

#include <cstddef>

#include "engine/scene/Fields.h"

namespace vg {

// Resources read ahead on the background readers while the splash shows: the meshes and nested
// templates a scene or template names, kept until the game scene has switched in and its pools
// are built, so that building them finds them read instead of parsing them on that frame.
// Nothing waits for these reads: what is not ready when it is needed is read there as before, and
// the resource system keeps one instance per path either way.
class ReadAhead {
public:
    // Every "res:" reference below `data`: a mesh is known by its file; a template only where the
    // field naming it says so ("template", "vehicleTemplates"), since a plain ".json" file may be
    // any kind of data. A template read ahead has what it names read ahead too.
    static void WhatItNames(const engine::Json& data);
    // The scene file at `buildIndex` of the build table (read and parsed here; a small file).
    static void Scene(int buildIndex);
    // Lets go of everything read ahead; reads still under way are not kept when they finish.
    static void Drop();
    // Resources kept now (tests).
    static size_t Kept();
};

}  // namespace vg
