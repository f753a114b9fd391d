#pragma once

namespace vg {

// The screen a challenge link opens.
//
// Open seam: registering its "replay" link command comes with the challenge links.
class ChallengeScreen {
public:
    static void RegisterDeeplinkHandlers() {}
};

}  // namespace vg
