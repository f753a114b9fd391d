#pragma once

#include <string>

namespace vg {

// The game's "vornygruvel://" links.
//
// Open seam: only the scheme the app root sets; the registry and the pending link come with the
// sharing work.
class DeepLinks {
public:
    static inline std::string deeplinkProtocol;
};

}  // namespace vg
