/*
 * Gathers the state of the physics world as plain coloured line segments for drawing over a scene.
 * Collect first brings pending changes into the Bullet world, then lets Bullet draw itself through
 * LineSink, and last adds lines for each wheel, because wheels have no Bullet shape that would
 * show up there. Lines are appended to the caller's vector, which is not cleared here. The on/off
 * flag is only stored: Collect does not look at it.
 */
#include "engine/physics/PhysicsDebug.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/physics/WheelCollider.h"
#include "engine/scene/Transform.h"

namespace engine {

using namespace physics_detail;

namespace {
bool enabled = false;

class LineSink : public btIDebugDraw {
public:
    explicit LineSink(std::vector<DebugLine>& out) : out(out) {}
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
        out.push_back({ToGlm(from), ToGlm(to), Color(color.x(), color.y(), color.z())});
    }
    void drawContactPoint(const btVector3& point, const btVector3& normal, btScalar, int, const btVector3&) override {
        // The normal is shown as a segment 0.3 units long that starts at the contact point; the
        // distance, lifetime and colour Bullet passes along are not used.
        out.push_back({ToGlm(point), ToGlm(point + normal * 0.3f), Color(1, 0, 0)});
    }
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { debugMode = mode; }
    int getDebugMode() const override { return debugMode; }

    DefaultColors getDefaultColors() const override {
        DefaultColors c;
        c.m_activeObject = btVector3(0.2f, 0.9f, 0.2f);
        c.m_deactivatedObject = btVector3(0.3f, 0.4f, 1.0f);
        c.m_wantsDeactivationObject = btVector3(0.3f, 0.7f, 0.9f);
        c.m_disabledDeactivationObject = btVector3(0.9f, 0.9f, 0.2f);
        c.m_disabledSimulationObject = btVector3(0.6f, 0.6f, 0.6f);
        return c;
    }

private:
    std::vector<DebugLine>& out;
    int debugMode = DBG_DrawWireframe | DBG_DrawContactPoints;
};
}  // namespace

bool PhysicsDebug::Enabled() { return enabled; }
void PhysicsDebug::SetEnabled(bool on) { enabled = on; }

void PhysicsDebug::Collect(std::vector<DebugLine>& out) {
    PhysicsWorld& world = PhysicsWorld::Get();
    world.Prepare();
    LineSink sink(out);
    world.DebugDraw(sink);
    for (WheelCollider* wheel : world.Wheels()) {
        const Transform& t = wheel->GetTransform();
        glm::vec3 top = t.TransformPoint(wheel->Center());
        WheelHit hit;
        if (wheel->GetGroundHit(hit)) {
            out.push_back({top, hit.point, Color(0, 1, 1)});
            out.push_back({hit.point, hit.point + hit.forwardDir * 0.5f, Color(0, 0.6f, 1)});
        } else {
            glm::vec3 down = wheel->AttachedRigidbody() ? wheel->AttachedRigidbody()->Rotation() * glm::vec3(0, -1, 0)
                                                        : glm::vec3(0, -1, 0);
            out.push_back({top, top + down * (wheel->suspensionDistance + wheel->radius), Color::White()});
        }
    }
}

}  // namespace engine
