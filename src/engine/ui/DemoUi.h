#pragma once

#include "engine/scene/Component.h"

namespace engine::ui {

// The render demo's small UI: fills the panel's scroll list with rows that count their clicks.
class DemoUi : public Component {
public:
    static void Describe(Fields<DemoUi>& f);
    int rows = 30;

protected:
    void Awake() override;
};

// A label that counts how often it was told to (a button's click binding calls Increment).
class DemoCounter : public Component {
public:
    static void Describe(Fields<DemoCounter>& f);
    void Increment();
    int count = 0;
};

}  // namespace engine::ui
