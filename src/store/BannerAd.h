#pragma once

#include "engine/event/Event.h"

namespace vg {

// The banner ad. Until the ads work builds it, it holds the banner's state as layouts read it:
// whether one shows and at which position code (1 is top centre), and the show and hide events.
class BannerAd {
public:
    static inline engine::Event<> onShow;
    static inline engine::Event<> onHide;
    static inline bool showing = false;

    // The position code asked for while a banner shows, else -1.
    static int GetPosition() { return showing ? position : -1; }
    static void ShowBanner(int type, int positionCode) {
        (void)type;
        position = positionCode;
        showing = true;
        onShow.Raise();
    }
    static void HideBanner() {
        if (!showing) return;
        showing = false;
        onHide.Raise();
    }

private:
    static inline int position = -1;
};

}  // namespace vg
