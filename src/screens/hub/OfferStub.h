#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "store/PurchaseDialog.h"

namespace vg {

// A card showing one offer at a time: a vehicle sold for real money, or a link to one of the
// maker's other games. Successive cards rotate through the active offers without repeats; the
// rotation is shared by every card of the process. Offers that became inactive (a vehicle the
// player got meanwhile) are dropped before each draw, and with nothing active no card shows.
class OfferStub : public engine::Component {
public:
    struct Offer {
        bool active = false;
        engine::Ref<engine::SceneObject> xForm;  // the offer's card
        bool isIAP = false;
        std::string ID;  // the vehicle, for IAP offers
        bool isVideo = false;
        static void Describe(engine::Fields<Offer>& f);
    };

    static void Describe(engine::Fields<OfferStub>& f);

    std::vector<Offer> offers;
    int offerIndex = -1;
    static inline std::vector<int> showingOffers;

    // The purchase dialog for a vehicle (no coin price); its success names the bought id: the
    // game-over screen's own dialog, or the store directly while there is no game-over screen
    // (tests may answer instead; unset, IAP cards buy through the store). The hub's card
    // ("Right/Body/Offers") sells the paid vehicles, each card showing the vehicle's picture
    // where the icon renderer runs.
    static inline std::function<void(const std::string& id, std::function<void(const std::string&)> onBought)>
        showPurchaseDialog = &PurchaseDialog::ShowOnGameOverScreen;

    void OpenGamePage(const std::string& code);
    void UpdateOffers(const std::string& id);
    // The index into `offers` shown now; -1 when none.
    int ShownOffer() const { return shown; }

protected:
    void Start() override;

private:
    void DecideActive();
    void ShowNext();
    bool IsActive(int index) const;
    int shown = -1;
    bool started = false;
};

}  // namespace vg
