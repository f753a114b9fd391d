// The loading screens' picture: the packaged default until the remote list is known, then one
// picture of the list per loading screen, from the local content server.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../core/CoreTestSupport.h"
#include "engine/render/Image.h"
#include "engine/render/Texture.h"
#include "engine/scene/SceneObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/Sprite.h"
#include "core/DownloadCache.h"
#include "screens/menu/LoadingBackground.h"
#include "services/CloudConfig.h"

namespace {

using coretest::Servers;
using vg::LoadingBackground;

// A picture served at "/loading/<name>.png"; its width names it.
std::string ServePicture(const std::string& name, int width) {
    // The height and the colour are the same for each picture, so only the width can tell them
    // apart once the PNG has been served, downloaded and decoded again.
    engine::render::Image image(width, 8, engine::Color(0.3f, 0.5f, 0.5f));
    std::vector<uint8_t> png = image.EncodePng();
    Servers& net = Servers::Get();
    coretest::WriteFile(net.content / ("loading/" + name + ".png"), std::string(png.begin(), png.end()));
    return net.Url("/loading/" + name + ".png");
}

// Writes the body as it stands, so a test can serve broken JSON as easily as a good list. A second
// call with the same name overwrites the first, which is how the cases of the second test share
// "case.json".
std::string ServeList(const std::string& name, const std::string& body) {
    Servers& net = Servers::Get();
    coretest::WriteFile(net.content / ("loading/" + name), body);
    return net.Url("/loading/" + name);
}

// Replaces the whole current config with one that sets only the list's address; an empty string
// means no address. Both tests call it before Screen(), so the address is in place when the
// background starts.
void UseList(const std::string& uri) {
    auto config = std::make_shared<vg::CloudConfig>();
    config->loadingScreenConfigUri = uri;
    vg::CloudConfig::current = config;
}

// Answers -1 when there is no sprite, which no served width can equal.
int WidthShown(engine::ui::Image& image) {
    auto sprite = image.GetSprite();
    return sprite ? sprite->texture.width : -1;
}

// LoadingBackground keeps its list, index and counters in static members, so the fixture clears
// them on both sides of a test.
class Loading : public ::testing::Test {
protected:
    void SetUp() override {
        vg::CloudConfig::ResetForTests();
        LoadingBackground::ResetForTests();
        root = std::make_unique<coretest::RootWorld>();
    }
    void TearDown() override {
        // The world goes first and the static state after it, the reverse of SetUp.
        root.reset();
        LoadingBackground::ResetForTests();
        vg::CloudConfig::ResetForTests();
    }
    // A loading screen: an image with the background on it.
    engine::SceneObject& Screen() {
        engine::SceneObject& o = *engine::SceneObject::Create("LoadingBackground", nullptr, true);
        // The image is added before the background, which puts its pictures on it.
        o.AddComponent<engine::ui::Image>();
        o.AddComponent<LoadingBackground>();
        return o;
    }
    std::unique_ptr<coretest::RootWorld> root;
};

}  // namespace

TEST_F(Loading, ShowsTheDefaultPictureUntilTheListIsKnownThenEachPictureOncePerPass) {
    std::string a = ServePicture("a", 10), b = ServePicture("b", 20), c = ServePicture("c", 30);
    // Four entries, one of them without an address: 3 filenames must remain.
    UseList(ServeList("three.json", R"([{"uri": ")" + a + R"("}, {"name": "no uri"}, {"uri": ")" + b + R"("}, {"uri": ")" + c + R"("}])"));
    engine::SceneObject& screen = Screen();
    auto& image = *screen.GetComponent<engine::ui::Image>();
    ASSERT_TRUE(image.GetSprite()) << "the packaged default shows at once";
    const int defaultWidth = WidthShown(image);
    // Waits for the list and also for the first picture, so that the next enable has something new
    // to show.
    ASSERT_TRUE(root->StepUntil([] { return LoadingBackground::bInited && !LoadingBackground::bLoading; }));
    EXPECT_EQ(LoadingBackground::filenames.size(), 3u) << "entries without an address are skipped";
    EXPECT_EQ(WidthShown(image), defaultWidth) << "a screen already showing keeps its picture";

    // Three loading screens show three different pictures; the fourth starts a new pass.
    std::set<int> shown;
    // Each pass enables the screen, which shows the waiting picture and starts the next download.
    // A repeated picture would leave fewer than three widths in the set; their order is not
    // checked.
    for (int i = 0; i < 3; ++i) {
        screen.SetActive(false);
        screen.SetActive(true);
        shown.insert(WidthShown(image));
        EXPECT_TRUE(LoadingBackground::bLoading);
        // A second enable while the next picture downloads starts no second download.
        const int fetches = LoadingBackground::fetchCount;
        screen.SetActive(false);
        screen.SetActive(true);
        EXPECT_EQ(LoadingBackground::fetchCount, fetches);
        ASSERT_TRUE(root->StepUntil([] { return !LoadingBackground::bLoading; }));
    }
    EXPECT_EQ(shown, (std::set<int>{10, 20, 30}));
    // The first wait and the three enables make four downloads. The fourth is the first of a new
    // pass, so the index reads 1 again and not 4.
    EXPECT_EQ(LoadingBackground::index, 1) << "the pass wrapped and began again";
}

TEST_F(Loading, NoAddressAnEmptyListOrABrokenListKeepTheDefaultPicture) {
    // An absent address or an empty list switches the feature off; a list of the wrong shape or
    // unreadable text only leaves it uninitialised.
    struct Case {
        std::string list;  // empty: no address at all
        bool disabled;
    };
    for (const Case& k : {Case{"", true}, Case{"[]", true}, Case{"{\"uri\": 1}", false}, Case{"[1, 2]", false},
                          Case{"not json", false}}) {
        // SetUp runs once per test, not per case, so the loop clears the static state itself.
        LoadingBackground::ResetForTests();
        vg::CloudConfig::ResetForTests();
        UseList(k.list.empty() ? std::string() : ServeList("case.json", k.list));
        engine::SceneObject& screen = Screen();
        root->Settle(5);
        // Cases that don't expect bDisabled have no flag to wait for and pass at once; the longer
        // settle below gives a late answer time to show itself.
        ASSERT_TRUE(root->StepUntil([&] { return LoadingBackground::bDisabled || !k.disabled; }));
        root->Settle(30);
        EXPECT_EQ(LoadingBackground::bDisabled, k.disabled) << k.list;
        EXPECT_FALSE(LoadingBackground::bInited) << k.list;
        EXPECT_TRUE(screen.GetComponent<engine::ui::Image>()->GetSprite()) << k.list;
        EXPECT_EQ(LoadingBackground::fetchCount, 0) << k.list;
        // Removed at once, so that this screen can't act on the state of the next case.
        engine::SceneObject::DestroyImmediate(&screen);
    }
}
