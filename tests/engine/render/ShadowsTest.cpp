// The main light's shadows and the screen's multisampling, read back from real frames.
#include "RenderFixture.h"

#include "engine/render/Light.h"

namespace engine::render::testing {

namespace {

float Brightness(const Color& c) { return (c.r + c.g + c.b) / 3; }

class ShadowsTest : public OffscreenTest {
protected:
    // A white lit ground, a box floating 2 m above it and a sun slanting along +z: the box's
    // shadow falls 2 m further along z, in view of a camera looking straight down.
    void BuildScene() {
        camera = &AddCamera({0, 12, 0});
        camera->GetTransform().SetLocalEulerAngles({90, 0, 0});
        camera->farClip = 50;
        auto lit = std::make_shared<Material>("Lit/VertexColor");
        SceneObject& ground = AddMesh(R"({ "parts": [ { "type": "box", "size": [30, 0.2, 30] } ] })", lit, {0, -0.1f, 0});
        groundRenderer = ground.GetComponent<MeshRenderer>();
        AddMesh(R"({ "parts": [ { "type": "box", "size": [1.5, 0.3, 1.5] } ] })", lit, {0, 2, -1});
        SceneObject& sun = world->Create("Sun");
        sun.GetTransform().SetLocalEulerAngles({45, 0, 0});
        Light& light = sun.AddComponent<Light>();
        light.intensity = 1;
        ActiveScene().render.ambientSky = ActiveScene().render.ambientEquator = ActiveScene().render.ambientGround =
            Color(0.2f, 0.2f, 0.2f);
    }
    // The ground under the shadow's middle, and in the open sun.
    std::pair<float, float> ShadowAndSun(const Image& img) {
        auto at = [&](glm::vec3 world) {
            glm::vec3 s = camera->WorldToScreenPoint(world);
            return Brightness(img.GetPixel(int(s.x), kSize - 1 - int(s.y)));
        };
        return {at({0, 0, 1}), at({5, 0, 0})};
    }
    Camera* camera = nullptr;
    MeshRenderer* groundRenderer = nullptr;
};

}  // namespace

TEST_F(ShadowsTest, TheMainLightCastsShadowsAsTheQualitySettingsSay) {
    BuildScene();
    struct Case {
        const char* what;
        ShadowMode mode;
        bool receive;
        bool shadowed;
    } cases[] = {
        {"hard", ShadowMode::Hard, true, true},
        {"soft", ShadowMode::HardAndSoft, true, true},
        {"off", ShadowMode::None, true, false},
        {"a ground that receives none", ShadowMode::Hard, false, false},
    };
    for (const auto& c : cases) {
        rs->quality.shadows = c.mode;
        groundRenderer->receiveShadows = c.receive;
        auto [shadow, sun] = ShadowAndSun(Frame());
        EXPECT_GT(sun, 0.6f) << c.what;
        if (c.shadowed)
            EXPECT_LT(shadow, sun * 0.5f) << c.what;
        else
            EXPECT_NEAR(shadow, sun, 0.02f) << c.what;
    }
    EXPECT_GT(rs->Stats().shadowCasters, 0);
}

TEST_F(ShadowsTest, AShadowStrengthOfZeroDrawsNoMap) {
    BuildScene();
    Light::Main()->shadowStrength = 0;
    auto [shadow, sun] = ShadowAndSun(Frame());
    EXPECT_NEAR(shadow, sun, 0.02f);
    EXPECT_EQ(rs->Stats().shadowCasters, 0);
}

namespace {
// Brightness along the ground across the side edge of the box's shadow (at x = 0.75), from 0.5 m
// inside the shadow to 0.5 m out in the sun, seen by a narrow camera right above the edge.
std::vector<float> EdgeProfile(const Camera& camera, const Image& img, int size) {
    std::vector<float> profile;
    for (int i = 0; i <= 60; ++i) {
        glm::vec3 s = camera.WorldToScreenPoint({0.25f + i / 60.0f, 0, 1});
        profile.push_back(Brightness(img.GetPixel(int(s.x), size - 1 - int(s.y))));
    }
    return profile;
}

// How many of the profile's points lie in the penumbra, between a tenth and nine tenths of the way
// from the shadow to the sun.
int Penumbra(const std::vector<float>& p) {
    const float lo = p.front(), hi = p.back();
    int n = 0;
    for (float v : p)
        if (v > lo + 0.1f * (hi - lo) && v < hi - 0.1f * (hi - lo)) ++n;
    return n;
}
}  // namespace

TEST_F(ShadowsTest, TheSoftFilterFadesAnEdgeOverMoreGroundThanOneTapWithoutSteppingBack) {
    BuildScene();
    // 512 texels over 100 m: a texel is about 6 pixels of this view.
    rs->quality.shadowResolution = ShadowResolution::Low;
    camera->GetTransform().SetLocalPosition({0.75f, 12, 1});
    camera->fieldOfView = 10;
    rs->quality.shadows = ShadowMode::Hard;
    const std::vector<float> hard = EdgeProfile(*camera, Frame(), kSize);
    rs->quality.shadows = ShadowMode::HardAndSoft;
    const std::vector<float> soft = EdgeProfile(*camera, Frame(), kSize);
    for (const auto* p : {&hard, &soft}) {
        const char* what = p == &hard ? "one tap" : "soft";
        EXPECT_LT(p->front(), p->back() * 0.5f) << what;
        // Out of the shadow into the sun the ground only gets brighter: the pixels of a quad,
        // which share their taps, never stand out from their neighbours.
        for (size_t i = 1; i < p->size(); ++i) EXPECT_GE((*p)[i], (*p)[i - 1] - 0.01f) << what << " at " << i;
    }
    EXPECT_NEAR(soft.front(), hard.front(), 0.02f);
    EXPECT_NEAR(soft.back(), hard.back(), 0.02f);
    EXPECT_GE(Penumbra(hard), 2);
    EXPECT_GE(Penumbra(soft), Penumbra(hard) * 3 / 2) << "hard " << Penumbra(hard) << ", soft " << Penumbra(soft);
}

TEST_F(ShadowsTest, SurfacesBeyondWhereShadowsFadeOutDrawWithoutLookingTheMapUp) {
    BuildScene();
    struct Case {
        const char* what;
        float distance;
        int receivers;  // of the ground (12 m below the camera) and the box (10 m)
        bool shadowed;
    } cases[] = {
        {"both in reach", 100, 2, true},
        {"the ground where shadows are fading out", 13, 2, true},
        {"the ground beyond the fade", 11.5f, 1, false},
        {"both beyond it", 9, 0, false},
    };
    for (const auto& c : cases) {
        rs->quality.shadowDistance = c.distance;
        auto [shadow, sun] = ShadowAndSun(Frame());
        EXPECT_EQ(rs->Stats().shadowReceivers, c.receivers) << c.what;
        EXPECT_GT(sun, 0.6f) << c.what;
        if (c.shadowed)
            EXPECT_LT(shadow, sun - 0.05f) << c.what;
        else
            EXPECT_NEAR(shadow, sun, 0.02f) << c.what;
    }
}

TEST_F(OffscreenTest, MultisamplingSmoothsAnEdgeAndOneSampleDoesNot) {
    AddCamera();
    // A slanted white square on black: edge pixels are partly covered.
    SceneObject& o = AddMesh(R"({ "parts": [ { "type": "box", "size": [2, 2, 0.1] } ] })", Unlit(Color::White()));
    o.GetTransform().SetLocalEulerAngles({0, 0, 17});
    auto partial = [&](const Image& img) {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                float b = Brightness(img.GetPixel(x, y));
                n += b > 0.1f && b < 0.9f;
            }
        return n;
    };
    rs->quality.msaaSamples = 1;
    EXPECT_EQ(partial(Frame()), 0) << "one sample: every pixel in or out";
    rs->quality.msaaSamples = 4;
    EXPECT_GT(partial(Frame()), 20) << "four samples: the edges blend";
}

}  // namespace engine::render::testing
