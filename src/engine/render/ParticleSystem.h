#pragma once

#include <random>
#include <vector>

#include "engine/render/Renderer.h"
#include "engine/render/RenderTypes.h"

namespace engine::render {

enum class SimulationSpace { Local, World };
enum class EmitShape { Point, Sphere, Cone, Box };

struct Particle {
    glm::vec3 position{0};
    glm::vec3 velocity{0};
    float startLifetime = 1;
    float remainingLifetime = 1;
    float startSize = 1;
    Color startColor = Color::White();
    float rotation = 0;
    uint32_t randomSeed = 0;
    float Age() const { return startLifetime - remainingLifetime; }
};

struct Burst {
    float time = 0;
    int count = 10;
    static void Describe(Fields<Burst>& f);
};

// A CPU particle system stepped each frame in game time and drawn as camera-facing quads with
// its first material ("Particles/Alpha" or "Particles/Additive"). Child objects' systems follow
// Play/Stop/Clear when asked "withChildren".
class ParticleSystem : public Renderer {
public:
    static void Describe(Fields<ParticleSystem>& f);
    ParticleSystem();

    // Set by the player for a session that draws nothing at all (a headless autopilot run that
    // takes no picture): systems keep their play, emission and loop timing, so whatever asks
    // whether one emits hears the same, but make and move no particles, which nobody could see
    // and no rule of the game reads. Off everywhere else.
    static inline bool drawnNowhere = false;

    // Main
    float duration = 5;
    bool looping = true;
    bool playOnAwake = true;
    FloatRange startLifetime{5};
    FloatRange startSpeed{5};
    FloatRange startSize{1};
    ColorRange startColor;
    float gravityModifier = 0;
    SimulationSpace simulationSpace = SimulationSpace::Local;
    int maxParticles = 1000;
    // Emission
    float rateOverTime = 10;
    std::vector<Burst> bursts;
    // Shape
    EmitShape shape = EmitShape::Cone;
    float radius = 1;
    float angle = 25;  // cone, degrees
    glm::vec3 boxSize{1};
    glm::vec3 shapeScale{1};
    // Over life: multipliers from birth to death
    glm::vec2 sizeOverLifetime{1, 1};
    Color colorOverLifetimeStart = Color::White();
    Color colorOverLifetimeEnd = Color::White();
    // Velocity over life: a constant velocity added while enabled
    bool velocityOverLifetimeEnabled = false;
    SimulationSpace velocityOverLifetimeSpace = SimulationSpace::Local;
    glm::vec3 velocityOverLifetime{0};

    void Play(bool withChildren = true);
    void Stop(bool withChildren = true);  // stops emitting; live particles finish
    void Clear(bool withChildren = true);
    void Pause(bool withChildren = true);
    bool IsPlaying() const { return playing; }
    bool IsEmitting() const { return playing && emitting; }
    bool HasLiveParticles() const { return !particles.empty(); }
    void Emit(int count);
    // The no-argument forms bound to data (event lists): with children.
    void PlayAll() { Play(true); }
    void StopAll() { Stop(true); }
    void ClearAll() { Clear(true); }
    // Advances by `dt` seconds (the frame step calls this with the game delta).
    void Simulate(float dt);
    float Time() const { return time; }

    size_t ParticleCount() const { return particles.size(); }
    // Copies up to out.size() live particles; returns how many.
    size_t GetParticles(std::vector<Particle>& out) const;
    void SetParticles(const std::vector<Particle>& in, size_t count);
    void Seed(uint32_t seed) { random.seed(seed); }

    const Mesh* DrawMesh() const override { return &mesh; }
    glm::mat4 DrawMatrix() const override;
    void PrepareFrame() override;

protected:
    void Awake() override;
    void Update() override;

private:
    void Spawn(int count);
    template <class Fn>
    void ForChildren(bool withChildren, Fn fn);
    float Random01() { return std::uniform_real_distribution<float>(0, 1)(random); }

    std::vector<Particle> particles;
    Mesh mesh;
    std::mt19937 random;
    float time = 0;
    float emitCarry = 0;
    size_t nextBurst = 0;
    bool playing = false;
    bool emitting = false;
    bool paused = false;
};

}  // namespace engine::render
