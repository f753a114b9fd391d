/*
 * Runs an endless road under a vehicle that stays in place. Awake measures one road section and
 * works out how many fit into roadLength; Start then builds that many, so it relies on Awake's
 * numbers. Update slides the sections backwards, moves any that pass the rear edge to the front,
 * spins the wheels and shakes the body. OnDisable gives the sections their colliders back and
 * tears down their generated content.
 */
#include "run/IntroController.h"

#include "engine/random/SeededRandom.h"

#include <climits>
#include <random>

#include "core/Global.h"
#include "engine/core/Log.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/random/Random.h"
#include "engine/resources/ResourceFields.h"
#include "engine/resources/Resources.h"
#include "engine/resources/Template.h"
#include "engine/scene/RefFields.h"
#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"
#include "run/CameraManager.h"
#include "run/GameManager.h"
#include "run/Vehicle.h"
#include "run/Wheel.h"
#include "world/WorldSection.h"

namespace vg {

ENGINE_REGISTER_COMPONENT(IntroController, "IntroController");

namespace {
// The loop's props differ from scene to scene, outside the run's seeded generator (a seeded
// session still repeats them).
int UnseededSeed() { return engine::SeededRandom::VaryingSeed(); }
}  // namespace

void IntroController::Describe(engine::Fields<IntroController>& f) {
    f.Field("thisRoadSection", &IntroController::thisRoadSection);
    f.Field("vehicleWheelSpeed", &IntroController::vehicleWheelSpeed);
    f.Field("vehicleVibrationScale", &IntroController::vehicleVibrationScale);
    f.Field("roadTranslateSpeed", &IntroController::roadTranslateSpeed);
    f.Field("roadLength", &IntroController::roadLength);
}

void IntroController::Awake() {
    if (!thisRoadSection)
        if (auto root = Global::ResourceRoot()) thisRoadSection = engine::Resources::Load<engine::Template>(*root + "/IntroRoadSection");
    roadHalfLength = roadLength / 2;
    roadSectionLength = 0;
    // The length is only known from an instance, so a temporary one is made, read and destroyed on
    // the spot. Without an EndPoint the length stays 0, and BuildLoop then makes no road.
    if (thisRoadSection) {
        // The template's length is the local z of its exit.
        engine::SceneObject* probe = engine::Instantiate(*thisRoadSection, {0, 0, 0}, glm::quat(1, 0, 0, 0), &Owner());
        if (engine::SceneObject* end = probe ? probe->FindChild("EndPoint") : nullptr) roadSectionLength = end->GetTransform().LocalPosition().z;
        if (probe) engine::SceneObject::DestroyImmediate(probe);
    }
    // The length is cut to a whole number: roadLength 200 with sections of 20.7 counts as 200 /
    // 20, so 10 sections. A length below 1 becomes 0 and is caught before the division.
    const int length = static_cast<int>(roadSectionLength);
    numRoadSections = length > 0 ? roadLength / length : 0;
}

void IntroController::Start() {
    if (engine::SceneObject* bg = Owner().FindChild("BackgroundMountains"))
        if (WorldSection* s = bg->GetComponent<WorldSection>()) s->Generate(0);
    BuildLoop();
    // Gives each wheel a random starting angle so that they do not turn in step.
    if (Vehicle* v = vehicle.Get())
        for (auto& w : v->wheels)
            if (engine::Transform* mesh = w.Get() ? w.Get()->MeshTransform() : nullptr)
                mesh->SetLocalRotation(mesh->LocalRotation() *
                                                       glm::angleAxis(glm::radians(static_cast<float>(engine::Random::Range(0, 360))), glm::vec3(1, 0, 0)));
}

void IntroController::BuildLoop() {
    sections.clear();
    built = false;
    if (!thisRoadSection || numRoadSections <= 0) {
        // A template without length, or longer than the loop, leaves the menu without a road.
        engine::LogWarning("the menu road loop has no sections (section length " + std::to_string(roadSectionLength) + ")");
        return;
    }
    for (int i = 0; i < numRoadSections; ++i) {
        engine::SceneObject* o = engine::Instantiate(*thisRoadSection, {0, 0, 0}, glm::quat(1, 0, 0, 0), &Owner());
        if (!o) continue;
        o->SetName(thisRoadSection->Name());
        // The first section lies farthest ahead and later ones follow behind it: with a half
        // length of 100 and sections of 20, they start at 100, 80, 60 and so on.
        o->GetTransform().SetLocalPosition({0, 0, static_cast<float>(roadHalfLength) - static_cast<float>(i) * roadSectionLength});
        if (WorldSection* s = o->GetComponent<WorldSection>()) s->Generate(UnseededSeed());
        SectionLink link;
        link.mySection = o;
        for (engine::Collider* c : o->GetComponentsInChildren<engine::Collider>(false)) {
            // Colliders that were already off are not recorded, so OnDisable does not switch them
            // on by mistake.
            if (!c->Enabled()) continue;
            c->SetEnabled(false);
            link.colliders.emplace_back(c);
        }
        sections.push_back(std::move(link));
    }
    const size_t n = sections.size();
    // The links close into a ring in list order. The last section is the rearmost and links to the
    // first, the foremost; once it has moved ahead, the section before it links to it in turn. So
    // nextSection is the one to attach to whenever a section wraps.
    for (size_t i = 0; i < n; ++i) {
        sections[i].prevSection = sections[(i + n - 1) % n].mySection;
        sections[i].nextSection = sections[(i + 1) % n].mySection;
    }
    built = n > 0;
}

void IntroController::Update() {
    Vehicle* v = vehicle.Get();
    // Without a vehicle the road stands still too, since everything below is skipped.
    if (!v) return;
    const float dt = engine::Time::deltaTime;
    if (built) {
        for (SectionLink& link : sections) {
            engine::SceneObject* o = link.mySection.Get();
            if (!o) continue;
            engine::Transform& t = o->GetTransform();
            // A section past the rear edge goes to the exit of nextSection, so pieces join by
            // their EndPoint and not by a computed offset.
            if (t.LocalPosition().z <= -static_cast<float>(roadHalfLength)) {
                engine::SceneObject* next = link.nextSection.Get();
                engine::SceneObject* end = next ? next->FindChild("EndPoint") : nullptr;
                if (end && next != o) t.SetPosition(end->GetTransform().Position());
                else if (next == o) t.SetLocalPosition(t.LocalPosition() + glm::vec3(0, 0, roadSectionLength));
            }
            // Runs for a section that has just wrapped as well, so it does not miss this frame's
            // movement.
            t.SetPosition(t.Position() - t.Forward() * roadTranslateSpeed * dt);
        }
    }
    for (auto& w : v->wheels)
        if (engine::Transform* mesh = w.Get() ? w.Get()->MeshTransform() : nullptr)
            mesh->SetLocalRotation(mesh->LocalRotation() *
                                                   glm::angleAxis(glm::radians(vehicleWheelSpeed * engine::Time::smoothDeltaTime), glm::vec3(1, 0, 0)));
    GameManager* m = GameManager::instance.Get();
    // The shaking stops while the game is muted or paused; the road and wheels above do not check
    // either state.
    if (!GameManager::Muted() && !(m && m->paused)) {
        float n = CameraNoise::Perlin(static_cast<float>(engine::Time::time) * 4, 0);
        // With a scale of 2 and noise of 0.5 the impulse is 1, and a bike gets an eighth of that,
        // 0.125.
        float impulse = n * vehicleVibrationScale * (v->isBike ? 0.125f : 1.0f);
        // Kinematic bodies do not respond to forces, so they are left out.
        if (engine::Rigidbody* body = v->rBody.Get(); body && !body->IsKinematic())
            body->AddForce(glm::vec3(0, -1, 0) * impulse, engine::ForceMode::Impulse);
    }
}

void IntroController::OnDisable() {
    if (engine::SceneObject* bg = Owner().FindChild("BackgroundMountains"))
        if (WorldSection* s = bg->GetComponent<WorldSection>()) s->TearDown();
    // Destroyed sections and colliders are skipped through their references. Clearing the collider
    // list keeps a second disable from switching them on again.
    for (SectionLink& link : sections) {
        for (auto& c : link.colliders)
            if (engine::Collider* col = c.Get()) col->SetEnabled(true);
        link.colliders.clear();
        if (engine::SceneObject* o = link.mySection.Get())
            if (WorldSection* s = o->GetComponent<WorldSection>()) s->TearDown();
    }
}

}  // namespace vg
