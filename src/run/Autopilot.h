#pragma once

#include <string>

#include "engine/scene/Component.h"

namespace vg {

// Plays runs through the player's own input path: a virtual controller whose left stick steers
// and whose right stick tilts the thrown rider. It reads the road ahead with downward rays (the
// road strip's edges give the centre line), steers from the lateral error, the heading against
// the road section and the sideways speed, swerves from obstacles found with sphere casts, and
// after the crash tilts the rider toward the centre line. "idle" gives no input, "left" holds
// full left lock.
class Autopilot : public engine::Component {
public:
    enum class Mode { Drive, Idle, Left };
    static void Describe(engine::Fields<Autopilot>& f);

    Mode mode = Mode::Drive;
    float lookAhead = 14;       // metres ahead where the centre line is read
    float lateralGain = 0.12f;  // stick per metre off the centre line
    float headingGain = 0.06f;  // stick per degree of heading against the road
    float dampingGain = 0.1f;   // stick per m/s of sideways speed

    static bool ParseMode(const std::string& text, Mode& out);
    // The road's centre x at `z`, from rays on the road strip; false when no strip is found.
    static bool RoadCentreAt(float z, float aroundX, float topY, float& centre);

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    float Steer();
    float Tilt();
    void Feed(int axis, float value);

    static constexpr int kJoystickId = 9001;
    float fed[8] = {};
    float roadCentre = 0;
    unsigned frames = 0;
};

}  // namespace vg
