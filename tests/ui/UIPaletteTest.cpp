/*
 * Covers the ways UI graphics get their colours: named palette entries, colour groups, button
 * tints and timed effects. Palette graphics look their colour up by key and follow the manager's
 * update event, while groups and tints write to the images they are given. The palette manager's
 * state is static and outlives a test's world, so the palette test refreshes it before and after
 * its edits.
 */
#include <gtest/gtest.h>

#include "engine/testing/TestWorld.h"
#include "engine/time/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/UiTestKit.h"
#include "ui/UIPalette.h"

using engine::Color;

namespace {

// Compares all four channels, alpha included, with a tolerance for colours that come out of
// arithmetic.
bool Near(const Color& a, const Color& b) {
    return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f && std::abs(a.a - b.a) < 1e-3f;
}

TEST(Palettes, PackagedPaletteAndColoursLoadAndKeysFollowEdits) {
    engine::testing::World world;
    vg::UIPaletteManager::Refresh();
    Color c;
    ASSERT_TRUE(vg::UIPaletteManager::TryGetColor("Menu.Accent", c));
    EXPECT_EQ(c, *Color::FromHex("#ffb627"));
    EXPECT_FALSE(vg::UIPaletteManager::TryGetColor("Menu.Nothing", c));
    vg::ColorManager::Release();
    EXPECT_EQ(vg::ColorManager::Instance()->yellow, *Color::FromHex("#ffd23f"));

    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& accent = kit.CreateImage("Accent", canvas, {0, 0}, {10, 10});
    auto& missing = kit.CreateImage("Missing", canvas, {0, 0}, {10, 10});
    auto& cool = kit.CreateImage("Cool", canvas, {0, 0}, {10, 10});
    missing.SetColor(Color(0.1f, 0.2f, 0.3f));
    for (auto [image, key] : {std::pair{&accent, "Menu.Accent"}, std::pair{&missing, "Menu.Nothing"}, std::pair{&cool, "Menu.Cool"}}) {
        auto& g = image->Owner().AddComponent<vg::UIPaletteGraphic>();
        // The key is set after the component was added, so SyncColor is called by hand to apply
        // it.
        g.key = key;
        g.SyncColor();
    }
    world.Step();
    EXPECT_EQ(accent.GetColor(), *Color::FromHex("#ffb627"));
    EXPECT_EQ(missing.GetColor(), Color(0.1f, 0.2f, 0.3f));  // a missing key leaves the colour

    // Editing one colour updates only the graphics with its key; a new key enters quietly.
    vg::UIPaletteData edit;
    // The palette's name and the colour's name are joined with a dot to form the key, so "Accent"
    // here becomes "Menu.Accent".
    edit.paletteName = "Menu";
    edit.colors = {{"Accent", Color(1, 0, 0)}, {"Fresh", Color(0, 1, 0)}};
    std::vector<std::string> raised;
    auto sub = vg::UIPaletteManager::onPaletteColorUpdated.Subscribe([&](const std::string& k) { raised.push_back(k); });
    vg::UIPaletteManager::OnPaletteUpdated(edit);
    // "Fresh" raises no event because it wasn't there before, yet it can be looked up afterwards.
    EXPECT_EQ(raised, std::vector<std::string>{"Menu.Accent"});
    EXPECT_EQ(accent.GetColor(), Color(1, 0, 0));
    // The edit doesn't list "Cool", and a colour left out keeps its value.
    EXPECT_EQ(cool.GetColor(), *Color::FromHex("#4cc9f0"));
    EXPECT_TRUE(vg::UIPaletteManager::TryGetColor("Menu.Fresh", c));
    vg::UIPaletteManager::Refresh();
}

TEST(ColourGroups, GroupsSetsAndGraphicGroups) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& a = kit.CreateImage("A", canvas, {0, 0}, {10, 10});
    auto& b = kit.CreateImage("B", canvas, {0, 0}, {10, 10});
    auto& holder = kit.CreateElement("Groups", canvas);
    auto& set = holder.AddComponent<vg::UIColorGroupSet>();
    set.colorGroups.resize(2);
    set.colorGroups[0].AddElement(&a);
    set.colorGroups[1].AddElement(&b);
    // Colours go to groups by position: the first to group 0, the second to group 1.
    set.SetColors({Color(1, 0, 0), Color(0, 0, 1), Color(0, 1, 0)});  // the extra colour is ignored
    set.SetColor(Color(1, 1, 0), 7);                                    // no such group: ignored
    EXPECT_EQ(a.GetColor(), Color(1, 0, 0));
    EXPECT_EQ(b.GetColor(), Color(0, 0, 1));

    auto& group = holder.AddComponent<vg::ColorGraphicGroup>();
    group.color = Color(0.5f, 0.5f, 0.5f);
    group.AddGraphic(&a);  // adding always applies
    EXPECT_EQ(a.GetColor(), Color(0.5f, 0.5f, 0.5f));
    // Changed behind the group's back, so the next checks show whether Set really writes to its
    // members.
    a.SetColor(Color(0, 0, 0));
    group.Set(Color(0.5f, 0.5f, 0.5f), false);  // same colour, same members: nothing
    EXPECT_EQ(a.GetColor(), Color(0, 0, 0));
    // The second argument forces the write even though the group's colour is unchanged.
    group.Set(Color(0.5f, 0.5f, 0.5f), true);
    EXPECT_EQ(a.GetColor(), Color(0.5f, 0.5f, 0.5f));
}

TEST(ButtonTints, DimHierarchyCascadeCycleAndBlink) {
    engine::testing::World world;
    engine::ui::UiTestKit kit(world);
    auto& canvas = kit.CreateCanvas("Canvas");
    auto& button = kit.CreateButton("Buy", canvas, {0, 0}, {100, 40});
    auto& icon = kit.CreateImage("Icon", button.Owner(), {0, 0}, {20, 20});
    icon.SetColor(Color(1, 0.5f, 0.25f, 0.5f));
    // Inactive until the image list is filled, so the component starts with the icon already in
    // it.
    button.Owner().SetActive(false);
    auto& dim = button.Owner().AddComponent<vg::DimButtonHierarchy>();
    dim.images = {engine::Ref<engine::ui::Graphic>(&icon)};
    button.Owner().SetActive(true);
    button.SetInteractable(false);
    world.Step();
    // Each colour channel is multiplied by 0.4, so 1, 0.5 and 0.25 become 0.4, 0.2 and 0.1, while
    // alpha goes from 0.5 to 1.
    EXPECT_TRUE(Near(icon.GetColor(), Color(0.4f, 0.2f, 0.1f, 1)));  // dimmed and opaque
    button.SetInteractable(true);
    world.Step();
    // The dimmed colour has lost the alpha of 0.5, so it must be remembered from before the
    // dimming.
    EXPECT_TRUE(Near(icon.GetColor(), Color(1, 0.5f, 0.25f, 0.5f)));  // its alpha back

    auto& tinted = kit.CreateElement("Tinted", canvas, {200, 0}, {100, 40});
    auto& tintImage = tinted.AddComponent<engine::ui::Image>();
    auto& child = kit.CreateImage("Child", tinted, {0, 0}, {20, 20});
    auto& cascade = tinted.AddComponent<vg::CascadeTintButton>();
    (void)tintImage;
    world.Step();
    cascade.SetInteractable(false);
    // Gives the tint's fade time to finish before it is compared.
    world.RunFor(0.5);
    // The tint is read apart from the image's own colour, which GetColor returns.
    EXPECT_TRUE(Near(child.CurrentTint(), cascade.Colors().disabledColor));  // reaches the child

    auto& cycling = kit.CreateImage("Cycle", canvas, {0, 0}, {10, 10});
    auto& cycle = cycling.Owner().AddComponent<vg::ImageColourCycle>();
    struct Case {
        double t;
        Color expected;
    };
    // Red turns to green in the first second and back in the next, so 0.5 s and 1.5 s give the
    // same half-and-half mix and 2 s is red again.
    for (const Case& c : {Case{0, Color(1, 0, 0, 1)}, Case{0.5, Color(0.5f, 0.5f, 0, 1)}, Case{1, Color(0, 1, 0, 1)},
                          Case{1.5, Color(0.5f, 0.5f, 0, 1)}, Case{2, Color(1, 0, 0, 1)}}) {
        // Step takes the time in the cycle, not the time since the last call: 1 after 0.5 gives
        // full green, not the mix due at 1.5.
        cycle.Step(c.t);
        EXPECT_TRUE(Near(cycling.GetColor(), c.expected)) << c.t << " s";
    }

    auto& blinking = kit.CreateElement("Blinking", canvas);
    // The blinker sits on another object, since hiding its own object would stop its updates and
    // it could never switch back on.
    auto& blink = kit.CreateElement("Blinker", canvas).AddComponent<vg::BlinkObject>();
    blink.objectToBlink = engine::Ref<engine::SceneObject>(&blinking);
    // Due now, so the very next frame makes the first switch.
    blink.nextBlink = static_cast<float>(engine::Time::time);
    world.Step();
    EXPECT_FALSE(blinking.ActiveSelf());  // the first switch hides
    // Within this time a further switch has come due and shows the object again.
    world.RunFor(0.55);
    EXPECT_TRUE(blinking.ActiveSelf());
}

}  // namespace
