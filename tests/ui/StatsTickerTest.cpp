/*
 * Runs a StatsTicker on a 600-unit strip in a simulated world and checks the order, spacing,
 * restart and shutdown of its texts. The tests share the static GetTickerStatsFunc, which must be
 * set before the strip is activated, since activation is when the ticker asks for its strings.
 * Stepping the world then scrolls the texts, and the helpers read them back.
 */
#include <gtest/gtest.h>

#include "engine/scene/RectTransform.h"
#include "engine/testing/TestWorld.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTestKit.h"
#include "ui/StatsTicker.h"

using vg::StatsTicker;

namespace {

struct Ticker : ::testing::Test {
    engine::testing::World world;
    engine::ui::UiTestKit kit{world};
    engine::SceneObject* strip = nullptr;

    // The provider is static and would outlive its test, even where it captures a local counter by
    // reference.
    void TearDown() override { StatsTicker::GetTickerStatsFunc = {}; }
    StatsTicker& Make(float speed = 120) {
        world.Step(2);
        auto& canvas = kit.CreateCanvas("Canvas");
        strip = &kit.CreateElement("Strip", canvas, {0, 0}, {600, 40}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0.5f});
        for (const char* name : {"NameText", "ValueText"}) {
            auto& t = kit.CreateText(name, *strip, "", {10, 40});
            auto& rect = dynamic_cast<engine::RectTransform&>(t.GetTransform());
            rect.SetAnchors({0, 0.5f}, {0, 0.5f});
            rect.SetPivot({0, 0.5f});
            // With anchors and pivot on the left, x is the distance between the left edges of text
            // and strip, so 600 starts just past the right end.
            rect.SetAnchoredPosition({600, 0});
            t.SetHorizontalOverflow(engine::ui::HorizontalWrapMode::Overflow);
        }
        // The strip is off while the ticker is added, so speed and spacing are set before it first
        // runs.
        strip->SetActive(false);
        auto& ticker = strip->AddComponent<StatsTicker>();
        ticker.speed = speed;
        ticker.spacing = 60;
        strip->SetActive(true);
        return ticker;
    }
    static std::vector<std::string> Texts(const StatsTicker& t) {
        std::vector<std::string> out;
        for (const auto& r : t.ActiveTexts()) out.push_back(r->GetText());
        return out;
    }
    static float X(engine::ui::Text& t) { return dynamic_cast<engine::RectTransform&>(t.GetTransform()).AnchoredPosition().x; }
    static float W(engine::ui::Text& t) { return dynamic_cast<engine::RectTransform&>(t.GetTransform()).GetRect().width; }
};

TEST_F(Ticker, ReadsNameValueNameValueWithAWideGapBeforeNames) {
    StatsTicker::GetTickerStatsFunc = [] { return std::vector<std::string>{"Distance", "1234 m", "Coins", "56"}; };
    StatsTicker& ticker = Make();
    int scrolledOut = 0;
    for (int i = 0, first = 0; i < 900; ++i) {  // long enough to scroll several texts out and reuse them
        world.Step();
        if (ticker.FirstIndex() != first) ++scrolledOut;
        first = ticker.FirstIndex();
    }
    auto texts = Texts(ticker);
    ASSERT_GE(texts.size(), 4u);
    const std::vector<std::string> cycle{"Distance", "1234 m", "Coins", "56"};
    // The live list may start anywhere in the cycle. An unknown first text gives offset 4, which
    // wraps to "Distance" and fails the first comparison.
    size_t offset = std::find(cycle.begin(), cycle.end(), texts[0]) - cycle.begin();
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], cycle[(offset + i) % 4]) << i;
    auto& list = ticker.ActiveTexts();
    for (size_t i = 1; i < list.size(); ++i) {
        // Odd places in the cycle are values. With offset 1, text 1 is at place 2, a name, so it
        // needs the full 60; a value needs 19.8.
        bool isValue = (offset + i) % 2 == 1;
        float gap = X(*list[i]) - (X(*list[i - 1]) + W(*list[i - 1]));
        EXPECT_NEAR(gap, isValue ? 60 * 0.33f : 60, 1e-3) << i;
    }
    // Never more texts than fill the strip plus the one scrolling out.
    EXPECT_LT(X(*list[list.size() - 2]), 600);
    EXPECT_GE(X(*list.back()), 600 - 1e-3);
    EXPECT_GE(scrolledOut, 4);
    // The 2 are NameText and ValueText, which Make created and neither list counts.
    EXPECT_EQ(strip->ChildCount() - 2, list.size() + ticker.PooledTexts()) << "scrolled-out texts are reused, not remade";
    EXPECT_LE(strip->ChildCount() - 2, list.size() + 1);
}

TEST_F(Ticker, ReenablingStartsAfreshWithNewStrings) {
    int calls = 0;
    StatsTicker::GetTickerStatsFunc = [&] {
        ++calls;
        return calls == 1 ? std::vector<std::string>{"A", "1", "B", "2"} : std::vector<std::string>{"C", "3"};
    };
    StatsTicker& ticker = Make();
    world.Step(200);
    strip->SetActive(false);
    EXPECT_TRUE(ticker.ActiveTexts().empty());
    strip->SetActive(true);
    world.Step();
    EXPECT_EQ(Texts(ticker).at(0), "C");
    EXPECT_EQ(ticker.FirstIndex(), 0);
}

TEST_F(Ticker, WithoutStringsTheTickerSwitchesItselfOff) {
    Make();
    EXPECT_FALSE(strip->ActiveSelf()) << "no provider";
    StatsTicker::GetTickerStatsFunc = [] { return std::vector<std::string>{}; };
    // The ticker left the strip inactive, so this is a real activation and the new provider is
    // asked.
    strip->SetActive(true);
    EXPECT_FALSE(strip->ActiveSelf()) << "an empty list";
}

}  // namespace
