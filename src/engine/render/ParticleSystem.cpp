/*
 * Makes, ages and moves particles on the CPU and turns the live ones into one mesh of quads.
 * Update hands the game delta to Simulate, which first emits by rate and burst through Spawn, then
 * moves what lives and drops the dead. PrepareFrame rebuilds the mesh from the particle list
 * before it is drawn. Positions are kept either in world coordinates or in the object's own, and
 * Spawn, the motion step and DrawMatrix must agree on which.
 */
#include "engine/render/ParticleSystem.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "engine/scene/SceneObject.h"
#include "engine/scene/Transform.h"
#include "engine/time/Time.h"

namespace engine {
template <>
struct FieldCodec<render::SimulationSpace> {
    static bool Read(const Json& v, render::SimulationSpace& out, FieldReader& r) {
        // An unknown word leaves `out` as it was and reports the words that are allowed.
        if (v == "local" || v == "world") return out = v == "world" ? render::SimulationSpace::World : render::SimulationSpace::Local, true;
        r.Error("expected \"local\" or \"world\"");
        return false;
    }
    static Json Write(const render::SimulationSpace& v, FieldWriter&) {
        return v == render::SimulationSpace::World ? "world" : "local";
    }
};
template <>
struct FieldCodec<render::EmitShape> {
    static bool Read(const Json& v, render::EmitShape& out, FieldReader& r) {
        static const char* names[] = {"point", "sphere", "cone", "box"};
        // The index is cast to the enum, so the names must stand in the order of EmitShape:
        // "sphere" at 1 is EmitShape::Sphere. Write indexes its list the same way.
        for (int i = 0; i < 4; ++i)
            if (v == names[i]) return out = render::EmitShape(i), true;
        r.Error("expected \"point\", \"sphere\", \"cone\" or \"box\"");
        return false;
    }
    static Json Write(const render::EmitShape& v, FieldWriter&) {
        static const char* names[] = {"point", "sphere", "cone", "box"};
        return names[int(v)];
    }
};
}  // namespace engine

namespace engine::render {

void Burst::Describe(Fields<Burst>& f) {
    f.Field("time", &Burst::time);
    f.Field("count", &Burst::count);
}

void ParticleSystem::Describe(Fields<ParticleSystem>& f) {
    f.Inherit<Renderer>();
    f.Field("duration", &ParticleSystem::duration);
    f.Field("looping", &ParticleSystem::looping);
    f.Field("playOnAwake", &ParticleSystem::playOnAwake);
    f.Field("startLifetime", &ParticleSystem::startLifetime);
    f.Field("startSpeed", &ParticleSystem::startSpeed);
    f.Field("startSize", &ParticleSystem::startSize);
    f.Field("startColor", &ParticleSystem::startColor);
    f.Field("gravityModifier", &ParticleSystem::gravityModifier);
    f.Field("simulationSpace", &ParticleSystem::simulationSpace);
    f.Field("maxParticles", &ParticleSystem::maxParticles);
    f.Field("rateOverTime", &ParticleSystem::rateOverTime);
    f.Field("bursts", &ParticleSystem::bursts);
    f.Field("shape", &ParticleSystem::shape);
    f.Field("radius", &ParticleSystem::radius);
    f.Field("angle", &ParticleSystem::angle);
    f.Field("boxSize", &ParticleSystem::boxSize);
    f.Field("shapeScale", &ParticleSystem::shapeScale);
    f.Field("sizeOverLifetime", &ParticleSystem::sizeOverLifetime);
    f.Field("colorOverLifetimeStart", &ParticleSystem::colorOverLifetimeStart);
    f.Field("colorOverLifetimeEnd", &ParticleSystem::colorOverLifetimeEnd);
    f.Field("velocityOverLifetimeEnabled", &ParticleSystem::velocityOverLifetimeEnabled);
    f.Field("velocityOverLifetimeSpace", &ParticleSystem::velocityOverLifetimeSpace);
    f.Field("velocityOverLifetime", &ParticleSystem::velocityOverLifetime);
    f.Operation("Play", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::PlayAll));
    f.Operation("Stop", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::StopAll));
    f.Operation("Clear", static_cast<void (ParticleSystem::*)()>(&ParticleSystem::ClearAll));
}

ParticleSystem::ParticleSystem() : mesh("Particles") {
    // A fixed seed, so a system draws the same random sequence in each run until Seed is called.
    random.seed(0x5eed1234u);
    castShadows = false;
}

void ParticleSystem::Awake() {
    if (playOnAwake) Play(false);
}

void ParticleSystem::Update() {
    if (!paused) Simulate(Time::deltaTime);
}

template <class Fn>
void ParticleSystem::ForChildren(bool withChildren, Fn fn) {
    fn(*this);
    if (!withChildren) return;
    for (ParticleSystem* child : Owner().GetComponentsInChildren<ParticleSystem>(true))
        if (child != this) fn(*child);
}

void ParticleSystem::Play(bool withChildren) {
    ForChildren(withChildren, [](ParticleSystem& p) {
        // Playing again while already emitting keeps the clock, the next burst and the carry, and
        // only lifts a pause. After a Stop the cycle starts anew, even while older particles still
        // live.
        if (!p.playing || !p.emitting) {
            p.time = 0;
            p.nextBurst = 0;
            p.emitCarry = 0;
        }
        p.playing = true;
        p.emitting = true;
        p.paused = false;
    });
}

void ParticleSystem::Stop(bool withChildren) {
    ForChildren(withChildren, [](ParticleSystem& p) { p.emitting = false; });
}

void ParticleSystem::Pause(bool withChildren) {
    ForChildren(withChildren, [](ParticleSystem& p) { p.paused = true; });
}

void ParticleSystem::Clear(bool withChildren) {
    ForChildren(withChildren, [](ParticleSystem& p) {
        p.particles.clear();
        p.mesh.MarkChanged();
    });
}

// Works on a system that is not playing too: Simulate moves live particles whatever the play
// state.
void ParticleSystem::Emit(int count) { Spawn(std::max(0, count)); }

void ParticleSystem::Spawn(int count) {
    if (drawnNowhere) return;
    const size_t limit = size_t(std::max(0, maxParticles));
    // Particles over the limit are dropped, not put off: with 990 alive, a limit of 1000 and a
    // count of 30, ten are made.
    if (count <= 0 || particles.size() >= limit) return;
    const bool worldSpace = simulationSpace == SimulationSpace::World;
    const glm::mat4 world = worldSpace ? GetTransform().LocalToWorldMatrix() : glm::mat4(1);
    for (int i = 0; i < count && particles.size() < limit; ++i) {
        Particle p;
        glm::vec3 pos(0), dir(0, 0, 1);
        switch (shape) {
            case EmitShape::Point:
                dir = glm::normalize(glm::vec3(Random01() * 2 - 1, Random01() * 2 - 1, Random01() * 2 - 1) + 1e-4f);
                break;
            case EmitShape::Sphere: {
                float z = Random01() * 2 - 1, a = Random01() * glm::two_pi<float>();
                float s = std::sqrt(std::max(0.0f, 1 - z * z));
                dir = {s * std::cos(a), s * std::sin(a), z};
                // The cube root fills the volume evenly: a draw of 0.125 lands at half the radius,
                // which encloses an eighth of the ball.
                pos = dir * radius * std::cbrt(Random01());
                break;
            }
            case EmitShape::Cone: {
                // Around +z, out of a disc of the radius, spreading by the angle.
                float a = Random01() * glm::two_pi<float>(), r = std::sqrt(Random01());
                glm::vec2 disc(std::cos(a) * r, std::sin(a) * r);
                pos = glm::vec3(disc * radius, 0);
                // The limit of 89 degrees keeps the tangent finite. At 25 degrees it is about
                // 0.47, so a particle on the rim leaves tilted by 25 degrees and one at the centre
                // goes straight along z.
                float spread = std::tan(glm::radians(std::clamp(angle, 0.0f, 89.0f)));
                dir = glm::normalize(glm::vec3(disc * spread, 1));
                break;
            }
            case EmitShape::Box:
                pos = (glm::vec3(Random01(), Random01(), Random01()) - 0.5f) * boxSize;
                dir = {0, 0, 1};
                break;
        }
        pos *= shapeScale;
        p.velocity = dir * startSpeed.Lerp(Random01());
        p.position = pos;
        if (worldSpace) {
            // From here the particle no longer follows the object. The velocity takes the matrix
            // without its translation, so only the object's rotation and scale act on it.
            p.position = glm::vec3(world * glm::vec4(pos, 1));
            p.velocity = glm::mat3(world) * p.velocity;
        }
        // PrepareFrame divides by the start lifetime, so it must not be zero.
        p.startLifetime = p.remainingLifetime = std::max(1e-3f, startLifetime.Lerp(Random01()));
        p.startSize = startSize.Lerp(Random01());
        p.startColor = startColor.Lerp(Random01());
        p.randomSeed = static_cast<uint32_t>(random());
        particles.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt < 0) return;
    // Emission, in spans that end at the loop's end so bursts repeat each cycle.
    if (playing && emitting) {
        float remaining = dt;
        // At most 64 spans a step, so a tiny duration cannot hold the frame: with a duration of
        // 0.01 and a step of 1 second, 0.64 seconds are emitted and the rest is skipped.
        for (int guard = 0; remaining > 0 && guard < 64; ++guard) {
            // With a duration of 5 at time 4.9, a step of 0.3 splits into 0.1 up to the end and
            // 0.2 of the next cycle. Without a positive duration there is no end and the step is
            // one span.
            float span = duration > 0 ? std::min(remaining, std::max(0.0f, duration - time)) : remaining;
            float end = time + span;
            // The fraction is carried to the next step, or a low rate would never emit: at 10 a
            // second and steps of 0.016, each adds 0.16 and the seventh makes one particle.
            emitCarry += rateOverTime * span;
            int n = int(emitCarry);
            emitCarry -= float(n);
            // Bursts come in list order and each waits for those before it, so the list must be
            // sorted by time. The index is reset with the clock at each loop.
            if (n > 0) Spawn(n);
            while (nextBurst < bursts.size() && bursts[nextBurst].time <= end) Spawn(bursts[nextBurst++].count);
            time = end;
            remaining -= span;
            if (duration > 0 && time >= duration) {
                if (!looping) {
                    emitting = false;
                    break;
                }
                time = 0;
                nextBurst = 0;
            }
        }
    } else if (playing && !emitting && particles.empty()) {
        playing = false;
    }
    // Motion.
    if (particles.empty()) return;
    const glm::vec3 gravity = glm::vec3(0, -9.81f, 0) * gravityModifier;
    glm::vec3 extra = velocityOverLifetimeEnabled ? velocityOverLifetime : glm::vec3(0);
    const bool worldSpace = simulationSpace == SimulationSpace::World;
    if (velocityOverLifetimeEnabled && (velocityOverLifetimeSpace == SimulationSpace::World) != worldSpace) {
        glm::mat3 m = glm::mat3(GetTransform().LocalToWorldMatrix());
        extra = worldSpace ? m * extra : glm::inverse(m) * extra;
    }
    glm::vec3 g = gravity;
    // Gravity is a world vector, so a local system turns it into the object's space. With a
    // modifier of 1 on an object scaled by 2 it becomes 4.905 here, and is 9.81 again once
    // DrawMatrix scales it back.
    if (!worldSpace) g = glm::inverse(glm::mat3(GetTransform().LocalToWorldMatrix())) * gravity;
    size_t out = 0;
    for (size_t i = 0; i < particles.size(); ++i) {
        Particle p = particles[i];
        p.remainingLifetime -= dt;
        if (p.remainingLifetime <= 0) continue;
        p.velocity += g * dt;
        // The extra velocity is added to the position only, so it does not build up and ends as
        // soon as it is disabled.
        p.position += (p.velocity + extra) * dt;
        particles[out++] = p;
    }
    particles.resize(out);
    mesh.MarkChanged();
}

// The size of `out` sets how many fit; it is not resized, and its elements past the returned count
// keep their old values.
size_t ParticleSystem::GetParticles(std::vector<Particle>& out) const {
    size_t n = std::min(out.size(), particles.size());
    std::copy_n(particles.begin(), n, out.begin());
    return n;
}

// Replaces all particles. Expired ones are dropped, and startLifetime is kept as given, so it must
// not be zero.
void ParticleSystem::SetParticles(const std::vector<Particle>& in, size_t count) {
    count = std::min({count, in.size(), size_t(std::max(0, maxParticles))});
    particles.assign(in.begin(), in.begin() + long(count));
    std::erase_if(particles, [](const Particle& p) { return p.remainingLifetime <= 0; });
    mesh.MarkChanged();
}

glm::mat4 ParticleSystem::DrawMatrix() const {
    // World particles already hold world positions; the object's matrix would move them a second
    // time.
    return simulationSpace == SimulationSpace::World ? glm::mat4(1) : GetTransform().LocalToWorldMatrix();
}

void ParticleSystem::PrepareFrame() {
    // Four corners a particle: centre in aPos, corner offset (eye space) in uv1.
    const size_t n = particles.size();
    mesh.vertices.resize(n * 4);
    mesh.colors.resize(n * 4);
    mesh.uv[0].resize(n * 4);
    mesh.uv[1].resize(n * 4);
    mesh.normals.clear();
    if (mesh.subMeshes.empty()) mesh.subMeshes.resize(1);
    auto& idx = mesh.subMeshes[0].indices;
    idx.resize(n * 6);
    // Sixteen-bit indices reach 65536 vertices, which is 16384 particles.
    mesh.indexFormat = n * 4 > 65536 ? IndexFormat::UInt32 : IndexFormat::UInt16;
    static const glm::vec2 corners[4] = {{-0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, -0.5f}};
    glm::vec3 lo(1e30f), hi(-1e30f);
    float maxSize = 0;
    for (size_t i = 0; i < n; ++i) {
        const Particle& p = particles[i];
        // 0 at birth and 1 at death: 2 seconds left of 5 give 0.6, so a size going from 1 to 0 has
        // shrunk to 0.4 of its start.
        float t = 1 - p.remainingLifetime / p.startLifetime;
        float size = p.startSize * (sizeOverLifetime.x + (sizeOverLifetime.y - sizeOverLifetime.x) * t);
        Color tint{colorOverLifetimeStart.r + (colorOverLifetimeEnd.r - colorOverLifetimeStart.r) * t,
                   colorOverLifetimeStart.g + (colorOverLifetimeEnd.g - colorOverLifetimeStart.g) * t,
                   colorOverLifetimeStart.b + (colorOverLifetimeEnd.b - colorOverLifetimeStart.b) * t,
                   colorOverLifetimeStart.a + (colorOverLifetimeEnd.a - colorOverLifetimeStart.a) * t};
        Color c{p.startColor.r * tint.r, p.startColor.g * tint.g, p.startColor.b * tint.b, p.startColor.a * tint.a};
        for (int k = 0; k < 4; ++k) {
            mesh.vertices[i * 4 + k] = p.position;
            mesh.colors[i * 4 + k] = c;
            mesh.uv[0][i * 4 + k] = corners[k] + 0.5f;
            mesh.uv[1][i * 4 + k] = corners[k] * size;
        }
        uint32_t b = uint32_t(i * 4);
        uint32_t q[6] = {b, b + 1, b + 2, b, b + 2, b + 3};
        std::copy(q, q + 6, idx.begin() + long(i * 6));
        lo = glm::min(lo, p.position);
        hi = glm::max(hi, p.position);
        maxSize = std::max(maxSize, size);
    }
    if (n) {
        Bounds b = Bounds::FromMinMax(lo, hi);
        // The box so far holds only centres. A corner lies about 0.71 sizes from its centre,
        // whichever way the quad faces, so growing by the largest size covers it.
        b.extents += glm::vec3(maxSize);
        mesh.SetBounds(b);
    } else {
        mesh.SetBounds({glm::vec3(0), glm::vec3(0)});
    }
    mesh.MarkChanged();
}

ENGINE_REGISTER_COMPONENT(ParticleSystem, "ParticleSystem");

}  // namespace engine::render
