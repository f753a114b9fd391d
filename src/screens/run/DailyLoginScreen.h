#pragma once

#include <vector>

#include "data/DailyLoginData.h"
#include "engine/math/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Ref.h"

namespace engine::ui {
class ScrollRect;
}

namespace vg {

// One tile of the daily login calendar.
class DailyLoginReward : public engine::Component {
public:
    static void Describe(engine::Fields<DailyLoginReward>& f);
    int m_day = 0;  // 1 to 28
    DailyLoginData::Reward m_data;

    void Init(const DailyLoginData::Reward& data, int day, engine::Color imageColor, engine::Color textColor);
    void Setup(bool focus, bool clear, bool missed);
    void OnButtonPressed();

protected:
    void Awake() override;
};

// The daily login calendar: 28 reward tiles for the UTC days 1 to 28 of the month; today's tile
// can be claimed once, days that passed unclaimed show as missed, and every seventh tile is drawn
// in the special colours. The game-over screen opens it when there is something to claim.
class DailyLoginScreen : public engine::Component {
public:
    static void Describe(engine::Fields<DailyLoginScreen>& f);
    static inline engine::Ref<DailyLoginScreen> Instance;

    engine::Color m_normalFrame{0.17f, 0.24f, 0.42f, 1}, m_specialFrame{1.0f, 0.54f, 0.0f, 1};
    engine::Color m_normalText{1, 1, 1, 1}, m_specialText{1, 0.82f, 0.25f, 1};
    int today = 0;

    // Something to claim today (never from the 29th on).
    static bool HasReward();
    static void Show();
    static void Close();
    static bool IsActive();
    // Hides (off) or shows the calendar without closing it, while the prize screen shows a crate.
    static void ToggleScreen(bool on);
    void OnCloseButtonPressed();
    // The calendar's days, made the first time it opens (or is asked for them), not as the game
    // scene wakes.
    const std::vector<engine::Ref<DailyLoginReward>>& Tiles() {
        if (!built) Build();
        return m_rewards;
    }

protected:
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Build();
    void Open();
    std::vector<engine::Ref<DailyLoginReward>> m_rewards;
    engine::Ref<engine::ui::ScrollRect> m_scrollRect;
    double scrollStart = -1;
    float scrollTarget = 0;
    bool firstPushed = false;  // today's tile is the controller's first button until Close
    bool built = false;
};

}  // namespace vg
