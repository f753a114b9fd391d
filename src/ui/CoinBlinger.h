#pragma once

#include <array>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "engine/anim/AnimationCurve.h"
#include "engine/event/Event.h"
#include "engine/resources/ResourceFields.h"
#include "engine/routine/Routine.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"
#include "engine/scene/RefFields.h"

namespace engine {
class AudioSource;
class RectTransform;
class Template;
}  // namespace engine

namespace vg {

class CoinBlinger;

// One flying reward coin (or star): a burst leg from the source, then a leg into the counter,
// which it credits on landing, or at once when it is switched off before landing.
class BlingCoin : public engine::Component {
public:
    static void Describe(engine::Fields<BlingCoin>&) {}

    float lerp = 0;  // seconds into the current leg
    bool sequence_Complete = false, moveA_Complete = false, moveB_Complete = false;
    glm::vec3 startPos{0}, endPos{0}, coinEndPos{0};  // local to the blinger / its canvas
    double nextMove = 0;   // game time at which the next leg may start
    float bMoveDelay = 0;  // seconds between the two legs
    int coinValue = 0;
    bool isStar = false;
    bool inFlight = false;  // launched and not yet credited

    void SetAsStar() { isStar = true; }
    // Ends the flight now, crediting its value.
    void Land();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void Credit();
};

// Flies reward coins from where a reward came from into the overlay's coin counter (or stars
// into the game-over rank display), crediting the displayed count as each lands, and counts the
// counter down when coins are spent. The counter is display only: callers credit the save.
class CoinBlinger : public engine::Component {
public:
    static void Describe(engine::Fields<CoinBlinger>& f);

    static constexpr int MAX_COINS = 20;  // the most coins one reward flies
    static constexpr int POOL_SIZE = 41;

    static inline engine::Event<> onFinishedBling;

    engine::AnimationCurve motionCurveA = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    engine::AnimationCurve motionCurveB = engine::AnimationCurve::EaseInOut(0, 0, 1, 1);
    float spawnRadius = 200;
    float coinMoveADuration = 0.3f;
    float coinMoveBDuration = 0.66f;
    float coinMoveBDelay = 0.3f;  // set per reward; no leg waits for it
    float moveASequenceDelay = 0.004f;
    float moveBSequenceDelay = 0.01f;
    std::shared_ptr<engine::Template> blingCoin;  // children "Coin" and "Star"

    static CoinBlinger* Instance() { return instance.Get(); }
    static bool Ready();
    // `startPos` in the blinger's canvas space (InverseTransformPoint converts world points).
    static void SpawnBling(glm::vec3 startPos, int amount, bool isStars);
    static void SpendCoins(int amount);
    static void Clear();
    static glm::vec3 InverseTransformPoint(const glm::vec3& point);
    // A point of the 3D world where the main camera sees it on the blinger's canvas (the canvas's
    // own transform of the point where no camera sees it).
    static glm::vec3 SeenCanvasPoint(const glm::vec3& world);
    static engine::RectTransform* GetCanvasRect();
    static void AddActiveCoins(int n);
    static void RemoveActiveCoins(int n);
    static void PlaySound();
    static BlingCoin* GetCoin();

    int CurrentReward() const { return currentReward; }
    int ActiveCoins() const { return activeCoins; }
    bool Blinging() const { return blinging; }
    bool SoundPlayed() const { return soundPlayed; }
    const std::vector<engine::Ref<BlingCoin>>& Coins() const { return coins; }

protected:
    void Start() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

private:
    friend class BlingCoin;
    struct Reward {
        int left = 0;  // value not yet handed to a coin
        bool stars = false;
        bool cancelled = false;  // credited by Clear or a disable: hand out no more coins
    };
    static void Credit(int amount, bool stars);
    // Calls again once the blinger is ready, so nothing asked for in the first frames is lost.
    static void WhenReady(std::function<void()> call);
    void SetTiming(int amount);
    void CreditPending();
    engine::Routine MakePool();
    engine::Routine RunReward(glm::vec3 startPos, int amount, bool isStars, std::shared_ptr<Reward> reward);
    engine::Routine RunSpend(int amount);

    static inline engine::Ref<CoinBlinger> instance;
    bool ready = false;
    int currentReward = 0;
    int activeCoins = 0;
    bool blinging = false;
    bool soundPlayed = false;
    std::vector<engine::Ref<BlingCoin>> coins;
    std::vector<std::shared_ptr<Reward>> rewards;  // rewards still handing out coins
    engine::Ref<engine::RectTransform> canvasRect;
    engine::Ref<engine::AudioSource> soundSource;
};

}  // namespace vg
