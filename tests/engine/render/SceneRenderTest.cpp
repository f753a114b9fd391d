// Scene rendering on the offscreen back end, checked by real pixels.
#include "RenderFixture.h"

#include "engine/render/Light.h"
#include "engine/render/RenderTexture.h"
#include "engine/scene/Layers.h"
#include "engine/resources/Resources.h"
#include <array>
#include <cstdlib>
#include <filesystem>

namespace engine::render::testing {

namespace {
const char* kCube = R"({ "parts": [ { "type": "box", "size": [2, 2, 2] } ] })";
const char* kFarWall = R"({ "parts": [ { "type": "box", "size": [400, 400, 1] } ] })";
}  // namespace

TEST_F(OffscreenTest, ClearColourFillsAnEmptyView) {
    AddCamera({0, 0, -5}, ClearFlags::Color, Color(0, 0.5f, 1));
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(0, 0), Color(0, 0.5f, 1)));
    EXPECT_TRUE(Near(img.GetPixel(kSize - 1, kSize - 1), Color(0, 0.5f, 1)));
}

TEST_F(OffscreenTest, UnlitCubeInFrontOfTheCameraFillsTheMiddle) {
    AddCamera();
    AddMesh(kCube, Unlit(Color(1, 0, 0)));
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    EXPECT_TRUE(Near(img.GetPixel(1, 1), Color::Black()));  // the corners are background
}

TEST_F(OffscreenTest, MultisampledScreenStillReadsBackResolved) {
    rs->quality.msaaSamples = 4;
    AddCamera();
    AddMesh(kCube, Unlit(Color(1, 0, 0)));
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    EXPECT_TRUE(Near(img.GetPixel(1, 1), Color::Black()));
}

TEST_F(OffscreenTest, CubeBehindTheCameraIsNotDrawn) {
    AddCamera();
    AddMesh(kCube, Unlit(Color(1, 0, 0)), {0, 0, -10});
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color::Black()));
    EXPECT_EQ(rs->Stats().drawCalls, 0);
    EXPECT_EQ(rs->Stats().culled, 1);
}

TEST_F(OffscreenTest, VertexColouredTriangleShowsItsColourAtTheCentre) {
    AddCamera();
    // A single flat face coloured by its vertices: all three green-blue.
    AddMesh(R"({ "parts": [ { "type": "plane", "size": [3, 3], "rotation": [-90, 0, 0], "color": "#00ff80" } ] })",
            Unlit());
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0, 1, 128 / 255.0f)));
}

TEST_F(OffscreenTest, CameraLooksAlongItsForwardAxis) {
    // The cube sits to the camera's right after turning it 90 degrees about y.
    Camera& cam = AddCamera({0, 0, 0});
    cam.GetTransform().SetLocalEulerAngles({0, 90, 0});
    AddMesh(kCube, Unlit(Color(1, 1, 0)), {6, 0, 0});
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1, 1, 0)));
}

TEST_F(OffscreenTest, WorldToScreenPointMatchesWhereThingsAreDrawn) {
    Camera& cam = AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box", "size": [0.4, 0.4, 0.4] } ] })", Unlit(Color(1, 0, 1)), {1.2f, 0.8f, 0});
    Image img = Frame();
    glm::vec3 s = cam.WorldToScreenPoint({1.2f, 0.8f, 0});
    EXPECT_NEAR(s.z, 5, 1e-3);
    // Screen points run from the bottom left; pictures from the top left.
    EXPECT_TRUE(Near(img.GetPixel(int(s.x), kSize - 1 - int(s.y)), Color(1, 0, 1)));
    glm::vec3 back = cam.ScreenToWorldPoint(s);
    EXPECT_NEAR(back.x, 1.2f, 1e-3);
    EXPECT_NEAR(back.y, 0.8f, 1e-3);
    EXPECT_NEAR(back.z, 0, 1e-3);
    Ray ray = cam.ScreenPointToRay({s.x, s.y});
    glm::vec3 hit = ray.GetPoint(glm::distance(ray.origin, glm::vec3(1.2f, 0.8f, 0)));
    EXPECT_NEAR(hit.x, 1.2f, 1e-2);
}

TEST_F(OffscreenTest, FogReachesItsColourAtTheFarEnd) {
    ActiveScene().render.fog = true;
    ActiveScene().render.fogColor = Color(0.2f, 0.4f, 0.6f);
    ActiveScene().render.fogStart = 10;
    ActiveScene().render.fogEnd = 100;
    Camera& cam = AddCamera({0, 0, 0});
    cam.farClip = 500;
    SceneObject& far = AddMesh(kFarWall, Unlit(Color(1, 0, 0)), {0, 0, 150});
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0.2f, 0.4f, 0.6f)));
    // Half way between start and end: half fog, half red.
    far.GetTransform().SetLocalPosition({0, 0, 55.5f});
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0.6f, 0.2f, 0.3f), 0.02f));
    // Nearer than the start: no fog.
    far.GetTransform().SetLocalPosition({0, 0, 5.5f});
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
}

TEST_F(OffscreenTest, BakedWorldBlendsDayAndNightColours) {
    auto baked = std::make_shared<Material>("BakedWorld");
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box", "size": [3, 3, 1], "color": "#ff0000", "night": "#0000ff" } ] })", baked);
    struct Case {
        float nightDay;
        Color expected;
    };
    for (Case c : {Case{0, Color(1, 0, 0)}, Case{0.5f, Color(0.5f, 0, 0.5f)}, Case{1, Color(0, 0, 1)}}) {
        baked->SetFloat("_NightDay", c.nightDay);
        Image img = Frame();
        EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), c.expected)) << "_NightDay " << c.nightDay;
    }
}

// A night colour held as bytes (Mesh::colors2, as baked meshes hold it) draws exactly what the
// same colour in two float texture channels draws, at every blend.
TEST_F(OffscreenTest, BakedWorldDrawsPackedNightColoursAsTheFloatChannelsTheyStandFor) {
    auto baked = std::make_shared<Material>("BakedWorld");
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box", "size": [3, 3, 1], "color": "#ff0000" } ] })", baked);
    Mesh& mesh = *meshes.back();
    std::vector<Color32> night(mesh.VertexCount());
    for (size_t i = 0; i < night.size(); ++i)
        night[i] = {uint8_t(37 + 11 * i), uint8_t(201 - 5 * i), uint8_t(128 + 3 * i), 0};
    for (float nightDay : {0.0f, 0.37f, 1.0f}) {
        baked->SetFloat("_NightDay", nightDay);
        mesh.colors2 = night;
        mesh.uv[1].clear();
        mesh.uv[2].clear();
        mesh.MarkChanged();
        std::string error;
        ASSERT_TRUE(mesh.Validate(error)) << error;
        const Image packed = Frame();

        mesh.colors2.clear();
        for (const Color32& c : night) {
            mesh.uv[1].push_back(glm::vec2(c.r, c.g) / 255.0f);
            mesh.uv[2].push_back(glm::vec2(c.b, 0) / 255.0f);
        }
        mesh.MarkChanged();
        const Image floats = Frame();
        EXPECT_TRUE(packed.Pixels() == floats.Pixels()) << "_NightDay " << nightDay;
        if (nightDay == 1.0f) {
            const Color c = packed.GetPixel(kSize / 2, kSize / 2);
            EXPECT_GT(c.g, 0.2f) << "the night colour shows: " << c.ToHex();
        }
    }
}

// Kerb stripes follow world z: _StripeLength metres a pair, the first half colour A, the second B.
// A material that sets no length draws its plain colour (its program is built without stripes), and
// the same shader with and without stripes in one frame keeps each its own.
TEST_F(OffscreenTest, BakedWorldStripesFollowTheRoadOnlyWhereTheMaterialSetsThem) {
    AddCamera();
    const char* box = R"({ "parts": [ { "type": "box", "size": [1, 1, 1], "color": "#ffffff", "night": "#ffffff" } ] })";
    struct Case {
        const char* shader;
        float stripeLength;
        float faceZ;  // world z of the face the camera sees
        Color expected;
    };
    const Color a(1, 0, 0), b(0, 0, 1), plain(1, 1, 1);
    for (Case c : {Case{"BakedWorld", 2, 0, a}, Case{"BakedWorld", 2, 1, b}, Case{"BakedWorld", 0, 1, plain},
                   Case{"BakedWorld/WarmCool", 2, 1, b}, Case{"BakedWorld/WarmCool", 0, 1, plain}}) {
        auto striped = std::make_shared<Material>(c.shader);
        striped->SetFloat("_StripeLength", c.stripeLength);
        striped->SetColor("_StripeColorA", a);
        striped->SetColor("_StripeColorB", b);
        striped->SetColor("_WarmColor", Color::White());
        striped->SetColor("_CoolColor", Color::White());
        SceneObject& o = AddMesh(box, striped, {-0.6f, 0, c.faceZ + 0.5f});
        // A plain neighbour of the same shader drawn in the same frame.
        auto other = std::make_shared<Material>(c.shader);
        other->SetColor("_WarmColor", Color::White());
        other->SetColor("_CoolColor", Color::White());
        SceneObject& n = AddMesh(box, other, {0.6f, 0, c.faceZ + 0.5f});
        Image img = Frame();
        const int left = kSize / 2 - kSize / 10, right = kSize / 2 + kSize / 10;
        EXPECT_TRUE(Near(img.GetPixel(left, kSize / 2), c.expected))
            << c.shader << " length " << c.stripeLength << " at z " << c.faceZ;
        EXPECT_TRUE(Near(img.GetPixel(right, kSize / 2), plain)) << c.shader << " neighbour";
        SceneObject::DestroyImmediate(&o);
        SceneObject::DestroyImmediate(&n);
    }
}

TEST_F(OffscreenTest, GlobalPropertiesReachMaterialsThatDoNotSetThem) {
    auto own = std::make_shared<Material>("BakedWorld");
    AddCamera();
    AddMesh(R"({ "parts": [ { "type": "box", "size": [3, 3, 1], "color": "#ff0000", "night": "#0000ff" } ] })", own);
    Material::SetGlobalFloat("_NightDay", 1);
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0, 0, 1)));
    own->SetFloat("_NightDay", 0);  // its own value wins
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    Material::ClearGlobals();
}

TEST_F(OffscreenTest, SkyBlendsItsTwoFadeColoursByTheFader) {
    // No cube maps: each side samples white, so the sky is its fade colour.
    AddCamera({0, 0, 0}, ClearFlags::Sky);
    // Install through the scene settings like a scene file does.
    ASSERT_TRUE(std::filesystem::exists(std::string(VG_TEST_FIXTURES_DIR) + "/RenderTests/Sky.mat.json"));
    ActiveScene().render.skyMaterial = "RenderTests/Sky";
    auto loaded = Resources::Load<Material>("RenderTests/Sky");
    ASSERT_TRUE(loaded);
    for (float fader : {0.0f, 0.25f, 1.0f}) {
        loaded->SetFloat("_Fader", fader);
        Image img = Frame();
        EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1 - fader, fader, 0), 0.01f)) << fader;
    }
}

TEST_F(OffscreenTest, SkyCubeMapsAreSampledByViewDirection) {
    auto sky = Resources::Load<Material>("RenderTests/Sky");
    ASSERT_TRUE(sky);
    auto cube = std::make_shared<CubeMap>(4, CubeFormat::RGB565);
    // Every face a different colour; the camera looks along +z.
    const Color faces[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    for (int f = 0; f < 6; ++f) {
        std::string why;
        ASSERT_TRUE(cube->SetFace(CubeFace(f), Image(4, 4, faces[f]), why)) << why;
    }
    cube->Apply();
    ActiveScene().render.skyMaterial = "RenderTests/Sky";
    Camera& cam = AddCamera({0, 0, 0}, ClearFlags::Sky);
    // The faded-in side, the faded-out side, and half way (where the other side samples white).
    struct Case {
        const char* texture;
        float fader;
        Color ahead, up;
    } cases[] = {
        {"_Tex1", 0, {1, 1, 1}, {0, 0, 1}},
        {"_Tex2", 1, {1, 1, 1}, {0, 0, 1}},
        {"_Tex1", 0.5f, {1, 1, 1}, {0.5f, 0.5f, 1}},
    };
    for (const Case& c : cases) {
        sky->SetCubeMap("_Tex1", nullptr);
        sky->SetCubeMap("_Tex2", nullptr);
        sky->SetCubeMap(c.texture, cube);
        sky->SetColor("FadeColor1", Color::White());
        sky->SetColor("FadeColor2", Color::White());
        sky->SetFloat("_Fader", c.fader);
        cam.GetTransform().SetLocalEulerAngles({0, 0, 0});
        Image img = Frame();
        EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), c.ahead)) << c.texture << " " << c.fader;  // +z face
        cam.GetTransform().SetLocalEulerAngles({-90, 0, 0});                                                // look up
        img = Frame();
        EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), c.up)) << c.texture << " " << c.fader;  // +y face
    }
}

TEST_F(OffscreenTest, ASkyOfPictureFilesDrawsAsTheSameSkyBuiltFaceByFace) {
    // Faces of several colours each, written as pictures; one sky takes them face by face, the
    // other from the files, decoded when the first frame uploads it.
    std::string dir = engine::testing::MakeTempDir("vg-sky");
    const Color tints[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}};
    static const char* names[6] = {"px", "nx", "py", "ny", "pz", "nz"};
    auto byFace = std::make_shared<CubeMap>(8, CubeFormat::RGB24);
    std::array<std::string, 6> files;
    for (int f = 0; f < 6; ++f) {
        Image face(8, 8, tints[f]);
        for (int i = 0; i < 8; ++i) face.SetPixel(i, i, Color(0.2f, 0.3f, 0.4f));
        std::string why;
        ASSERT_TRUE(byFace->SetFace(CubeFace(f), face, why)) << why;
        files[f] = dir + "/" + names[f] + ".png";
        ASSERT_TRUE(face.WritePng(files[f], why)) << why;
    }
    byFace->Apply();
    auto sky = Resources::Load<Material>("RenderTests/Sky");
    ASSERT_TRUE(sky);
    ActiveScene().render.skyMaterial = "RenderTests/Sky";
    Camera& cam = AddCamera({0, 0, 0}, ClearFlags::Sky);
    sky->SetColor("FadeColor1", Color::White());
    sky->SetColor("FadeColor2", Color::White());
    sky->SetFloat("_Fader", 0);
    for (glm::vec3 look : {glm::vec3(0, 0, 0), glm::vec3(-90, 0, 0), glm::vec3(-30, 135, 0)}) {
        cam.GetTransform().SetLocalEulerAngles(look);
        sky->SetCubeMap("_Tex1", byFace);
        Image expected = Frame();
        auto fromFiles = CubeMap::FromFiles(files, CubeFormat::RGB24, "Test/Sky");
        sky->SetCubeMap("_Tex1", fromFiles);
        Image drawn = Frame();
        EXPECT_FALSE(fromFiles->FacesPending());
        EXPECT_EQ(drawn.Pixels(), expected.Pixels()) << look.x << " " << look.y;
    }
    sky->SetCubeMap("_Tex1", nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(OffscreenTest, CamerasStackByDepthAndOverlaysKeepTheBaseImage) {
    Camera& back = AddCamera({0, 0, -5}, ClearFlags::Color, Color(0, 0, 1));
    Camera& front = AddCamera({0, 0, -5}, ClearFlags::Depth);
    back.depth = 0;
    front.depth = 1;
    int ui = Layers::NameToLayer("UI");
    ASSERT_GE(ui, 0);
    back.cullingMask.bits = ~(1u << ui);
    front.cullingMask.bits = 1u << ui;
    SceneObject& big = AddMesh(R"({ "parts": [ { "type": "box", "size": [3, 3, 1] } ] })", Unlit(Color(1, 0, 0)), {0, 0, 2});
    SceneObject& small = AddMesh(R"({ "parts": [ { "type": "box", "size": [1, 1, 1] } ] })", Unlit(Color(0, 1, 0)), {0, 0, 4});
    small.SetLayer(ui);
    Image img = Frame();
    // The overlay draws after the base and clears depth only: its cube shows although it is
    // further away; the base camera's red cube shows around it; the corners keep the base clear.
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0, 1, 0)));
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2 + 9, kSize / 2), Color(1, 0, 0)));
    EXPECT_TRUE(Near(img.GetPixel(0, 0), Color(0, 0, 1)));
    // Swapping the order: the base clears over everything the overlay drew.
    front.depth = -1;
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
    (void)big;
}

TEST_F(OffscreenTest, CullingMaskHidesLayersTheCameraDoesNotSee) {
    Camera& cam = AddCamera();
    SceneObject& cube = AddMesh(kCube, Unlit(Color(1, 0, 0)));
    cube.SetLayer(5);
    cam.cullingMask.bits = ~(1u << 5);
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color::Black()));
    cam.cullingMask.bits = 1u << 5;
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
}

TEST_F(OffscreenTest, LayerCullDistanceDropsFarObjectsOfThatLayer) {
    Camera& cam = AddCamera({0, 0, 0});
    SceneObject& cube = AddMesh(kCube, Unlit(Color(1, 0, 0)), {0, 0, 50});
    cube.SetLayer(3);
    cam.layerCullDistances[3] = 20;
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color::Black()));
    cam.layerCullDistances[3] = 0;  // the far plane
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));
}

TEST_F(OffscreenTest, DirectionalLightAndGradientAmbientLightLitMaterials) {
    ActiveScene().render.ambientSky = Color(0, 0, 0);
    ActiveScene().render.ambientEquator = Color(0.25f, 0.25f, 0.25f);
    ActiveScene().render.ambientGround = Color(0, 0, 0);
    AddCamera();
    AddMesh(kCube, Unlit(Color::White(), "Lit/VertexColor"));
    // Facing the camera (normal -z): ambient equator only while the light shines along +y.
    SceneObject& lightObject = world->Create("MainLight");
    Light& light = lightObject.AddComponent<Light>();
    lightObject.GetTransform().SetLocalEulerAngles({90, 0, 0});  // pointing down
    light.intensity = 0.5f;
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(0.25f, 0.25f, 0.25f), 0.02f));
    // Shining along +z onto the face: ambient plus half white.
    lightObject.GetTransform().SetLocalEulerAngles({0, 0, 0});
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(0.75f, 0.75f, 0.75f), 0.02f));
    // A layer outside the light's culling mask gets the ambient light only.
    light.cullingMask.bits = ~1u;
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(0.25f, 0.25f, 0.25f), 0.02f));
    // Turning the main light off leaves the ambient light.
    light.cullingMask.bits = ~0u;
    light.SetEnabled(false);
    EXPECT_TRUE(Near(Frame().GetPixel(kSize / 2, kSize / 2), Color(0.25f, 0.25f, 0.25f), 0.02f));
}

TEST(RenderBackends, AWindowWithoutADisplayFallsBackToOffscreenOrNull) {
    engine::testing::World world;
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::string waylandValue = wayland ? wayland : "";
    unsetenv("WAYLAND_DISPLAY");
    RenderOptions o;
    o.backend = Backend::Window;
    o.width = 32;
    o.height = 32;
    RenderSystem* rs = Install(o);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->BackendName().find("window"), std::string::npos) << rs->BackendName();
    world.Step(2);  // frames run whichever back end started
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    if (!waylandValue.empty()) setenv("WAYLAND_DISPLAY", waylandValue.c_str(), 1);
}

TEST_F(OffscreenTest, TransparentObjectsBlendOverOpaqueOnes) {
    AddCamera();
    AddMesh(kCube, Unlit(Color(0, 0, 1)), {0, 0, 3});
    AddMesh(R"({ "parts": [ { "type": "plane", "rotation": [-90, 0, 0] } ] })", Unlit(Color(1, 0, 0, 0.5f), "UI"), {0, 0, 0});
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize / 2), Color(0.5f, 0, 0.5f), 0.02f));
}

TEST_F(OffscreenTest, RenderTextureTargetIsReadBackIntoAnImage) {
    Camera& cam = AddCamera({0, 0, -5}, ClearFlags::Color, Color(0, 1, 0));
    auto target = std::make_shared<RenderTexture>(32, 16, 24, 4);  // multisampled, resolved on read
    cam.targetTexture = target;
    AddMesh(kCube, Unlit(Color(1, 0, 0)));
    Image screen = Frame();
    Image img;
    ASSERT_TRUE(target->ReadPixels(img));
    ASSERT_EQ(img.Width(), 32);
    ASSERT_EQ(img.Height(), 16);
    EXPECT_TRUE(Near(img.GetPixel(16, 8), Color(1, 0, 0)));
    EXPECT_TRUE(Near(img.GetPixel(0, 0), Color(0, 1, 0)));
    // Nothing went to the screen: no camera draws there.
    EXPECT_FALSE(Near(screen.GetPixel(kSize / 2, kSize / 2), Color(1, 0, 0)));

    // Encoded and decoded again: PNG exactly, JPEG closely.
    Image png;
    std::string why;
    auto bytes = img.EncodePng();
    ASSERT_TRUE(png.Decode(bytes.data(), bytes.size(), why)) << why;
    EXPECT_EQ(png.Pixels(), img.Pixels());
    Image jpg;
    auto jbytes = img.EncodeJpeg(95);
    ASSERT_TRUE(jpg.Decode(jbytes.data(), jbytes.size(), why)) << why;
    EXPECT_TRUE(Near(jpg.GetPixel(16, 8), Color(1, 0, 0), 0.05f));
    EXPECT_TRUE(Near(jpg.GetPixel(1, 1), Color(0, 1, 0), 0.05f));
}

TEST_F(OffscreenTest, CameraRendersOnDemandIntoTheActiveTarget) {
    Camera& cam = AddCamera({0, 0, -5}, ClearFlags::Color, Color(1, 1, 0));
    cam.SetEnabled(false);  // not part of the frame
    auto target = std::make_shared<RenderTexture>(8, 8, 16);
    auto previous = RenderTexture::SetActive(target);
    cam.Render();
    RenderTexture::SetActive(previous);
    Image img;
    ASSERT_TRUE(target->ReadPixels(img));
    EXPECT_TRUE(Near(img.GetPixel(4, 4), Color(1, 1, 0)));
}

TEST_F(OffscreenTest, ViewportRectLimitsWhereTheCameraDraws) {
    Camera& cam = AddCamera({0, 0, -5}, ClearFlags::Color, Color(1, 1, 1));
    cam.viewport = {0.5f, 0, 0.5f, 1};  // right half
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize - 2, kSize / 2), Color(1, 1, 1)));
    EXPECT_FALSE(Near(img.GetPixel(2, kSize / 2), Color(1, 1, 1)));
}

TEST_F(OffscreenTest, CanvasLayersDrawOverCamerasBySortOrder) {
    AddCamera({0, 0, -5}, ClearFlags::Color, Color::Black());
    auto top = rs->AddCanvasLayer(10, [](UiPainter& p) {
        p.DrawQuad({0, 0, float(p.Width()), float(p.Height()) / 2}, Color(0, 1, 0));  // bottom half
    });
    auto under = rs->AddCanvasLayer(0, [](UiPainter& p) {
        p.DrawQuad({0, 0, float(p.Width()), float(p.Height())}, Color(1, 0, 0));
    });
    Image img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize - 4), Color(0, 1, 0)));  // picture rows from the top
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, 4), Color(1, 0, 0)));
    // A clip rectangle keeps a quad inside it.
    auto clipped = rs->AddCanvasLayer(20, [](UiPainter& p) {
        p.DrawQuad({0, 0, float(p.Width()), float(p.Height())}, Color(0, 0, 1), nullptr, {0, 0, 1, 1},
                   Rect{0, 0, 8, 8});
    });
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(2, kSize - 3), Color(0, 0, 1)));
    EXPECT_TRUE(Near(img.GetPixel(20, kSize - 3), Color(0, 1, 0)));
    // A removed layer no longer draws.
    { auto gone = std::move(top); }
    img = Frame();
    EXPECT_TRUE(Near(img.GetPixel(kSize / 2, kSize - 20), Color(1, 0, 0)));
}

}  // namespace engine::render::testing
