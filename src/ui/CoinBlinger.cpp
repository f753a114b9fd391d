/*
 * Flies coins or stars from a point to their counter on screen and credits each one's value as it
 * lands. SpawnBling starts a routine that splits the amount over pooled BlingCoins, which then
 * move, wait, fly on and credit themselves. Value not yet given to a coin is kept in the reward's
 * `left`, the rest in the coins, and both are credited when the show is cut short, so the total
 * holds. Calls that come before the pool is complete wait for it. `activeCoins` and `rewards`
 * together tell when everything has finished.
 */
#include "ui/CoinBlinger.h"

#include <algorithm>

#include "engine/audio/AudioSource.h"
#include "engine/random/Random.h"
#include "engine/render/Camera.h"
#include "engine/resources/Template.h"
#include "engine/scene/ComponentType.h"
#include "engine/scene/RectTransform.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"
#include "engine/ui/Canvas.h"
#include "run/AudioManager.h"
#include "screens/run/CommonScreen.h"
#include "screens/run/GameOverScreen.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(CoinBlinger, "CoinBlinger");
ENGINE_REGISTER_COMPONENT(BlingCoin, "BlingCoin");

// ---- the blinger ----

void CoinBlinger::Describe(engine::Fields<CoinBlinger>& f) {
    f.Field("motionCurveA", &CoinBlinger::motionCurveA);
    f.Field("motionCurveB", &CoinBlinger::motionCurveB);
    f.Field("spawnRadius", &CoinBlinger::spawnRadius);
    f.Field("coinMoveADuration", &CoinBlinger::coinMoveADuration);
    f.Field("coinMoveBDuration", &CoinBlinger::coinMoveBDuration);
    f.Field("moveASequenceDelay", &CoinBlinger::moveASequenceDelay);
    f.Field("moveBSequenceDelay", &CoinBlinger::moveBSequenceDelay);
    f.Field("blingCoin", &CoinBlinger::blingCoin);
}

bool CoinBlinger::Ready() {
    CoinBlinger* b = instance.Get();
    return b && b->ready;
}

void CoinBlinger::Start() {
    instance = this;
    if (auto* canvas = Owner().GetComponentInParent<engine::ui::Canvas>(true))
        canvasRect = &canvas->GetRectTransform();
    soundSource = GetComponent<engine::AudioSource>();
    StartRoutine(MakePool());
}

engine::Routine CoinBlinger::MakePool() {
    // One coin a frame, so making the pool never stalls a frame.
    for (int i = 0; i < POOL_SIZE; ++i) {
        engine::SceneObject* coin = nullptr;
        if (blingCoin) coin = engine::Instantiate(*blingCoin, &Owner());
        if (!coin) coin = engine::SceneObject::Create("BlingCoin", &Owner(), true);
        coin->GetTransform().SetLocalPosition(glm::vec3(0));
        BlingCoin* c = coin->GetComponent<BlingCoin>();
        // A template without the component, or the bare object made when there is no template,
        // gets one here.
        if (!c) c = &coin->AddComponent<BlingCoin>();
        // An inactive coin counts as free in GetCoin.
        coin->SetActive(false);
        coins.emplace_back(c);
        co_await engine::NextFrame{};
    }
    ready = true;
}

void CoinBlinger::OnDisable() { CreditPending(); }

void CoinBlinger::OnDestroy() {
    CreditPending();
    if (instance.Get() == this) instance = nullptr;
}

void CoinBlinger::CreditPending() {
    // A reward cut short (its screen hidden) still credits what it had not flown yet.
    auto pending = std::move(rewards);
    // The list is emptied before crediting, so nothing reached from Credit can find the same
    // rewards again.
    rewards.clear();
    for (const auto& r : pending) {
        if (r->left != 0) Credit(r->left, r->stars);
        r->left = 0;
        // The spawning routine shares this object and stops its loop on the flag. With `left` at
        // zero, the same value can't be credited twice.
        r->cancelled = true;
    }
}

void CoinBlinger::WhenReady(std::function<void()> call) {
    // Started without an owner, since there may be no blinger yet. The call is passed as a
    // parameter, not captured: a coroutine keeps its parameters in its frame, while the lambda
    // holding a capture would be gone after the first wait.
    engine::Routines::Start(
        [](std::function<void()> call) -> engine::Routine {
            while (!Ready()) co_await engine::NextFrame{};
            call();
        }(std::move(call)),
        nullptr);
}

// Stars go to the rank card of the game over screen, and nothing is added when either is absent.
// Coins go to the common screen.
void CoinBlinger::Credit(int amount, bool stars) {
    if (stars) {
        if (auto* screen = GameOverScreen::instance.Get())
            if (RankStub* card = screen->RankCard()) card->IncrementStars(amount);
    } else {
        CommonScreen::IncrementCoins(amount);
    }
}

// Larger rewards send their coins out closer together. Every branch sets all five values,
// replacing those from the layout. Coins already flying read the two durations each frame, so a
// new reward changes their pace too.
void CoinBlinger::SetTiming(int amount) {
    if (amount < 10) {
        coinMoveADuration = 0.25f;
        coinMoveBDuration = 0.5f;
        moveASequenceDelay = 0.1f;
        moveBSequenceDelay = 0.15f;
        coinMoveBDelay = 0;
    } else if (amount < 25) {
        // Divided by 5: the values rise from 10 to 15 coins and hold from there.
        float t = std::clamp((amount - 10) / 5.0f, 0.0f, 1.0f);
        // For 12 coins t is 0.4, giving moves of 0.27 and 0.762 seconds and delays of 0.0616 and
        // 0.0988.
        coinMoveADuration = 0.25f + 0.05f * t;
        coinMoveBDuration = 0.5f + 0.655f * t;
        moveASequenceDelay = 0.1f - 0.096f * t;
        moveBSequenceDelay = 0.15f - 0.128f * t;
        coinMoveBDelay = 0.15f * t;
    } else if (amount < 50) {
        // The bands join without a jump: at 25 the second move takes 1.155 seconds, as at the end
        // of the band before, and towards 50 it nears the 0.99 used from there on.
        float t = std::clamp((amount - 25) / 25.0f, 0.0f, 1.0f);
        coinMoveADuration = 0.3f;
        coinMoveBDuration = 1.155f - 0.165f * t;
        moveASequenceDelay = 0.004f;
        moveBSequenceDelay = 0.022f - 0.015f * t;
        coinMoveBDelay = 0.15f + 0.05f * t;
    } else {
        coinMoveADuration = 0.3f;
        coinMoveBDuration = 0.99f;
        moveASequenceDelay = 0.004f;
        moveBSequenceDelay = 0.007f;
        coinMoveBDelay = 0.2f;
    }
}

void CoinBlinger::SpawnBling(glm::vec3 startPos, int amount, bool isStars) {
    CoinBlinger* b = instance.Get();
    if (!b || !b->ready) {
        WhenReady([=] { SpawnBling(startPos, amount, isStars); });
        return;
    }
    b->Owner().SetActive(true);
    // Listed before its routine starts, so a reward cut off at once is still credited in full.
    auto reward = std::make_shared<Reward>(Reward{amount, isStars});
    b->rewards.push_back(reward);
    b->StartRoutine(b->RunReward(startPos, amount, isStars, reward));
}

engine::Routine CoinBlinger::RunReward(glm::vec3 startPos, int amount, bool isStars, std::shared_ptr<Reward> reward) {
    SetTiming(amount);
    blinging = true;
    soundPlayed = false;
    currentReward = amount;
    float stagger = 0;
    // An amount of zero spawns no coin, and the check below avoids dividing by zero. The finished
    // event still follows from Update.
    int n = std::min(amount, MAX_COINS);
    int coinsLeft = amount;
    // If 47 were split over 20 coins, 19 would carry 2 each and the last the remaining 9.
    int value = n > 0 ? amount / n : 0;
    for (int i = 0; i < n && !reward->cancelled; ++i) {
        BlingCoin* coin = GetCoin();
        if (!coin) {  // every coin is flying: the rest arrives without a flight
            Credit(coinsLeft, isStars);
            // The rest was just credited, so CreditPending must not find it again.
            reward->left = 0;
            break;
        }
        coin->isStar = isStars;
        coin->startPos = {startPos.x, startPos.y, 1};
        // Below 10, the coins line up above the start at 150, 175, 200 and so on; larger rewards
        // scatter at random within the spawn radius.
        glm::vec2 offset = currentReward >= 10 ? engine::Random::InsideUnitCircle() * spawnRadius
                                               : glm::vec2(0, 150 + 25 * i);
        coin->endPos = {startPos.x + offset.x, startPos.y + offset.y, 1};
        stagger += moveASequenceDelay;
        // The delay adds up per coin: at 0.1 seconds, the third one waits 0.3 from its own spawn.
        coin->nextMove = engine::Time::time + stagger;
        coin->bMoveDelay = moveBSequenceDelay * static_cast<float>(i);
        coin->coinValue = i < n - 1 ? value : coinsLeft;  // the last carries the remainder
        coin->inFlight = true;
        // Switched on only after its fields are set, because OnEnable reads the start position and
        // the kind of coin.
        coin->Owner().SetActive(true);
        ++activeCoins;
        coinsLeft -= coin->coinValue;
        // This coin now holds its own share, so the reward keeps only what is still to be handed
        // out.
        reward->left = coinsLeft;
        co_await engine::NextFrame{};
    }
    // Has no effect when CreditPending has already emptied the list.
    std::erase(rewards, reward);
}

void CoinBlinger::Update() {
    // Having no active coin is not enough: early coins may land while the routine still has others
    // to send. The flag drops before the event, so a listener may start a new reward.
    if (blinging && activeCoins == 0 && rewards.empty()) {
        blinging = false;
        onFinishedBling.Raise();
    }
}

void CoinBlinger::SpendCoins(int amount) {
    if (amount <= 0) return;  // nothing to count down (and no step of zero)
    CoinBlinger* b = instance.Get();
    if (!b || !b->ready) {
        WhenReady([=] { SpendCoins(amount); });
        return;
    }
    AudioManager::PlaySoundEffect(AudioManager::SoundType::CoinPickup);
    b->Owner().SetActive(true);
    b->StartRoutine(b->RunSpend(amount));
}

engine::Routine CoinBlinger::RunSpend(int amount) {
    int left = amount;
    // Takes about ten steps: 47 gives steps of 4, so eleven of them and a last one of 3. Below 10
    // the step is 1, so 7 takes seven steps.
    int step = amount / std::min(amount, 10);
    while (left > 0) {
        CommonScreen::IncrementCoins(-std::min(left, step));
        left -= step;
        co_await engine::Seconds{0.05};
    }
}

void CoinBlinger::Clear() {
    CoinBlinger* b = instance.Get();
    if (!b) return;
    for (const auto& ref : b->coins) {
        if (BlingCoin* c = ref.Get(); c && c->Owner().ActiveSelf()) c->Owner().SetActive(false);  // credits it
    }
    // Flying coins and waiting rewards hold separate shares of the amount, so crediting both
    // counts nothing twice.
    b->CreditPending();  // rewards still spawning end here too
}

// Converts a world position to the canvas's local space, or to the blinger's own when it has no
// canvas. Before the pool is ready the result is zero.
glm::vec3 CoinBlinger::InverseTransformPoint(const glm::vec3& point) {
    CoinBlinger* b = instance.Get();
    if (!b || !b->ready) return glm::vec3(0);
    if (auto* rect = b->canvasRect.Get()) return rect->InverseTransformPoint(point);
    return b->GetTransform().InverseTransformPoint(point);
}

glm::vec3 CoinBlinger::SeenCanvasPoint(const glm::vec3& world) {
    CoinBlinger* b = instance.Get();
    engine::RectTransform* rect = b && b->ready ? b->canvasRect.Get() : nullptr;
    auto* canvas = rect ? rect->Owner().GetComponent<engine::ui::Canvas>() : nullptr;
    if (engine::render::Camera* camera = engine::render::Camera::Main(); camera && canvas) {
        glm::vec3 screen = camera->WorldToScreenPoint(world);
        // A point behind the camera has no usable place on screen, so it falls through to the
        // plain conversion.
        if (screen.z > 0) return glm::vec3(canvas->ScreenToCanvasPoint({screen.x, screen.y}), 0);
    }
    return InverseTransformPoint(world);
}

engine::RectTransform* CoinBlinger::GetCanvasRect() {
    CoinBlinger* b = instance.Get();
    return b && b->ready ? b->canvasRect.Get() : nullptr;
}

void CoinBlinger::AddActiveCoins(int n) {
    if (Ready()) instance->activeCoins += n;
}

void CoinBlinger::RemoveActiveCoins(int n) {
    if (Ready()) instance->activeCoins -= n;
}

void CoinBlinger::PlaySound() {
    CoinBlinger* b = instance.Get();
    if (!b || !b->ready) {
        WhenReady([] { PlaySound(); });
        return;
    }
    engine::AudioSource* source = b->soundSource.Get();
    if (!source) return;
    // Below 20, `soundPlayed` stays false and each landing coin asks for a sound. From 20 on, the
    // first landing sets it and BlingCoin::Update stops asking.
    if (b->currentReward < 20) {
        AudioManager::PlaySoundEffect(AudioManager::SoundType::PresentAwardSmall);  // every landing coin
    } else {
        source->Play();  // one sound for a large reward
        b->soundPlayed = true;
    }
}

// Returns the first inactive coin, or null when all are in use. The caller must switch it on
// before asking again, or it gets the same one.
BlingCoin* CoinBlinger::GetCoin() {
    CoinBlinger* b = instance.Get();
    if (!b || !b->ready) return nullptr;
    for (const auto& ref : b->coins) {
        if (BlingCoin* c = ref.Get(); c && !c->Owner().ActiveSelf()) return c;
    }
    return nullptr;
}

// ---- one coin ----

void BlingCoin::OnEnable() {
    // Coins are reused, so each launch clears the progress of the flight before.
    lerp = 0;
    sequence_Complete = moveA_Complete = moveB_Complete = false;
    GetTransform().SetLocalPosition(startPos);
    engine::SceneObject* target = isStar ? GameOverScreen::StarsObjectTarget() : nullptr;
    if (!isStar) {
        if (auto* screen = CommonScreen::instance.Get()) target = screen->coinsObjectTarget.Get();
    }
    // The target is fixed at launch: a counter that moves later isn't followed. Without a target
    // the coin flies to the local origin.
    coinEndPos = target ? CoinBlinger::InverseTransformPoint(target->GetTransform().Position()) : glm::vec3(0);
    if (auto* coin = Owner().FindChild("Coin")) coin->SetActive(!isStar);
    if (auto* star = Owner().FindChild("Star")) star->SetActive(isStar);
}

void BlingCoin::Update() {
    if (!inFlight || sequence_Complete) return;
    CoinBlinger* b = CoinBlinger::Instance();
    if (!b) return;
    double now = engine::Time::time;
    float dt = engine::Time::deltaTime;
    if (!moveA_Complete) {
        if (now <= nextMove) return;
        // Counts seconds since the move began, not a fraction; dividing by the duration gives the
        // curve's input.
        lerp += dt;
        float a = b->coinMoveADuration;
        float p = std::clamp(b->motionCurveA.Evaluate(a > 0 ? lerp / a : 1), 0.0f, 1.0f);
        GetTransform().SetLocalPosition(startPos + (endPos - startPos) * p);
        if (lerp >= a) {
            lerp = 0;
            moveA_Complete = true;
            // The second wait starts when the first move ends, so the coins also leave for the
            // counter one after another.
            nextMove = now + bMoveDelay;
        }
        return;
    }
    if (now <= nextMove) return;
    lerp += dt;
    float bDur = b->coinMoveBDuration;
    // The clamp keeps a curve that overshoots from carrying the coin past the counter. A duration
    // of zero goes straight to the curve's end.
    float p = std::clamp(b->motionCurveB.Evaluate(bDur > 0 ? lerp / bDur : 1), 0.0f, 1.0f);
    GetTransform().SetLocalPosition(endPos + (coinEndPos - endPos) * p);
    if (lerp >= bDur) {
        moveB_Complete = true;
        if (!b->soundPlayed) CoinBlinger::PlaySound();
        Land();
    }
}

void BlingCoin::Credit() {
    // Makes crediting happen once per flight: Land credits, then switches the object off, and
    // OnDisable's second call ends here.
    if (!inFlight) return;
    inFlight = false;
    sequence_Complete = true;
    CoinBlinger::Credit(coinValue, isStar);
    if (CoinBlinger* b = CoinBlinger::Instance()) b->activeCoins -= 1;
}

void BlingCoin::Land() {
    Credit();
    Owner().SetActive(false);
    // Cleared only after crediting, which needs it to choose between stars and coins.
    isStar = false;
}

void BlingCoin::OnDisable() {
    Credit();  // switched off before landing: its value still counts
}

}  // namespace vg
