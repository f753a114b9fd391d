#pragma once

#include "engine/scene/Component.h"

namespace vg {

// `--scene NotificationGallery`: the tray with the kinds of notification the game shows (a
// season, server messages, the cross-promotion), and after three seconds a very high priority
// one that pushes the lowest card out; the hint plays after seven quiet seconds.
class NotificationGallery : public engine::Component {
public:
    static void Describe(engine::Fields<NotificationGallery>&) {}

protected:
    void Awake() override;
    void Update() override;

private:
    double since = 0;
    bool pushed = false;
};

}  // namespace vg
