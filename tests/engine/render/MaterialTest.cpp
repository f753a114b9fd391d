// Material files, properties and their fallbacks; textures, cube maps, pictures.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"

namespace engine::render {

namespace {
std::shared_ptr<Material> Parse(const std::string& text, std::string& error) {
    auto j = nlohmann::ordered_json::parse(text);
    return Material::FromJson(j, "Common/Materials/Test.mat.json", error);
}
}  // namespace

TEST(Material, ReadsShaderAndEveryKindOfProperty) {
    engine::testing::WorldOptions o;
    o.extraAssetRoots = {VG_TEST_FIXTURES_DIR};
    engine::testing::World world(o);
    std::string error;
    auto m = Parse(R"({ "shader": "BakedWorld/WarmCool", "renderQueue": 2100,
        "colors": { "_WarmColor": "#ffd29a", "_HeartbeatColor": "#ff000080" },
        "floats": { "_NightDay": 0.25 },
        "vectors": { "_Wind": [1, 2, 3] },
        "textures": { "_MainTex": { "texture": "res:RenderTests/Checker", "offset": [0.5, 0], "scale": [2, 2],
                                    "wrap": "repeat", "mipmaps": true } } })",
                   error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->ShaderName(), "BakedWorld/WarmCool");
    EXPECT_EQ(m->name, "Test");
    EXPECT_EQ(m->RenderQueue(), 2100);
    EXPECT_EQ(m->GetColor("_WarmColor").ToHex(), "#ffd29a");
    EXPECT_NEAR(m->GetColor("_HeartbeatColor").a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(m->GetFloat("_NightDay"), 0.25f);
    EXPECT_EQ(m->GetVector("_Wind"), glm::vec4(1, 2, 3, 0));
    const TextureProperty* t = m->GetTexture("_MainTex");
    ASSERT_TRUE(t && t->texture);
    EXPECT_EQ(t->offset, glm::vec2(0.5f, 0));
    EXPECT_EQ(t->scale, glm::vec2(2, 2));
    EXPECT_EQ(t->texture->wrap, WrapMode::Repeat);
    EXPECT_EQ(t->texture->MipCount(), 3);  // 4x4, 2x2, 1x1
    // The checker's bottom-left pixel is white, its neighbour black; mip 1 averages them.
    EXPECT_EQ(t->texture->GetPixel(0, 0), Color::White());
    EXPECT_EQ(t->texture->GetPixel(1, 0), Color::Black());
    EXPECT_NEAR(t->texture->GetPixel(0, 0, 1).r, 0.5f, 0.01f);
}

TEST(Material, BadFilesNameTheFileTheJsonPlaceAndTheProblem) {
    engine::testing::World world;
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {R"({ "shader": "Teapot" })", "Common/Materials/Test.mat.json: /shader: unknown shader \"Teapot\""},
        {R"({ "colors": {} })", "/shader: expected a shader name"},
        {R"({ "shader": "Sky", "colors": { "FadeColor1": "blue" } })", "/colors/FadeColor1: expected a colour"},
        {R"({ "shader": "Sky", "floats": { "_Fader": "half" } })", "/floats/_Fader: expected a number"},
        {R"({ "shader": "Sky", "floats": [1] })", "/floats: expected an object"},
        {R"({ "shader": "UI", "vectors": { "_V": [1] } })", "/vectors/_V: expected 2 to 4 numbers"},
        {R"({ "shader": "UI", "textures": { "_MainTex": "res:Nowhere/Missing" } })",
         "/textures/_MainTex: no picture at \"Nowhere/Missing\""},
        {R"({ "shader": "UI", "textures": { "_MainTex": { "texture": "res:../x" } } })",
         "/textures/_MainTex/texture: not a valid resource path"},
        {R"({ "shader": "Sky", "cubemaps": { "_Tex1": "res:Nowhere/Sky" } })", "/cubemaps/_Tex1: no cube map"},
        {R"({ "shader": "UI", "colour": {} })", "/colour: unknown material key"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.expected), std::string::npos) << "got: " << error;
    }
}

TEST(Material, PropertiesFallBackToGlobalsThenDefaults) {
    Material m("BakedWorld");
    EXPECT_FLOAT_EQ(m.GetFloat("_NightDay", 0), 0);
    Material::SetGlobalFloat("_NightDay", 1);
    Material::SetGlobalColor("_HeartbeatColor", Color(1, 0, 0));
    EXPECT_FLOAT_EQ(m.GetFloat("_NightDay"), 1);
    EXPECT_EQ(m.GetColor("_HeartbeatColor"), Color(1, 0, 0));
    m.SetFloat("_NightDay", 0.5f);
    EXPECT_FLOAT_EQ(m.GetFloat("_NightDay"), 0.5f);
    Material copy = m;  // an instance copy is independent
    copy.SetFloat("_NightDay", 0.75f);
    EXPECT_FLOAT_EQ(m.GetFloat("_NightDay"), 0.5f);
    EXPECT_FALSE(m.SetShader("NoSuchShader"));
    EXPECT_EQ(m.ShaderName(), "BakedWorld");
    Material::ClearGlobals();
    EXPECT_FLOAT_EQ(Material().GetFloat("_NightDay", -1), -1);
}

TEST(Image, PngAndJpegRoundTripsAndBadDataIsRefused) {
    Image img(5, 3, Color(0, 0, 1));
    img.SetPixel(1, 2, Color(1, 0.5f, 0, 0.5f));
    auto png = img.EncodePng();
    Image back;
    std::string why;
    ASSERT_TRUE(back.Decode(png.data(), png.size(), why)) << why;
    EXPECT_EQ(back.Pixels(), img.Pixels());
    auto jpg = img.EncodeJpeg(100);
    ASSERT_TRUE(back.Decode(jpg.data(), jpg.size(), why)) << why;
    EXPECT_EQ(back.Width(), 5);
    EXPECT_NEAR(back.GetPixel(4, 0).b, 1, 0.05f);

    Image untouched(2, 2, Color::White());
    std::vector<uint8_t> junk(png.begin(), png.begin() + 20);
    EXPECT_FALSE(untouched.Decode(junk.data(), junk.size(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(untouched.Width(), 2);  // a failed decode leaves the picture as it was
    EXPECT_FALSE(untouched.Decode(nullptr, 0, why));

    // Writing goes through a temporary file; a failure leaves nothing behind.
    auto dir = engine::testing::MakeTempDir("vg-image");
    EXPECT_TRUE(img.WritePng(dir + "/a.png", why)) << why;
    EXPECT_TRUE(std::filesystem::exists(dir + "/a.png"));
    EXPECT_FALSE(img.WritePng(dir + "/missing/a.png", why));
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing/a.png.tmp"));
    std::filesystem::remove_all(dir);
}

TEST(Image, DecodeRefusesPicturesAboveTheSizeLimit) {
    Image big(4097, 1);
    auto png = big.EncodePng();
    Image out;
    std::string why;
    EXPECT_FALSE(out.Decode(png.data(), png.size(), why));
    EXPECT_NE(why.find("4096"), std::string::npos);
}

TEST(Image, ByteConversionRoundsHalfToEven) {
    EXPECT_EQ(ToByte(0.5f / 255), 0);
    EXPECT_EQ(ToByte(1.5f / 255), 2);
    EXPECT_EQ(ToByte(2.5f / 255), 2);
    EXPECT_EQ(ToByte(-1), 0);
    EXPECT_EQ(ToByte(2), 255);
}

TEST(CubeMap, FacesConvertToTheirFormatAndRefuseWrongSizes) {
    CubeMap rgb(2, CubeFormat::RGB24), packed(2, CubeFormat::RGB565);
    std::string why;
    ASSERT_TRUE(rgb.SetFace(CubeFace::PositiveY, Image(2, 2, Color(1, 0, 0)), why));
    EXPECT_EQ(rgb.FacePixels(CubeFace::PositiveY)[0], 255);
    EXPECT_EQ(rgb.FacePixels(CubeFace::PositiveY).size(), 12u);
    ASSERT_TRUE(packed.SetFace(CubeFace::NegativeZ, Image(2, 2, Color(1, 0, 0)), why));
    EXPECT_EQ(packed.FacePixels(CubeFace::NegativeZ)[1], 0xF8);  // red in the top five bits
    EXPECT_FALSE(rgb.SetFace(CubeFace::PositiveX, Image(3, 2), why));
    EXPECT_NE(why.find("2x2"), std::string::npos);
}

TEST(Sprite, RegionUvAndPivot) {
    auto tex = std::make_shared<Texture2D>(Image(64, 32));
    auto s = Sprite::Create(tex, Rect{16, 8, 32, 16}, {0, 0});
    EXPECT_EQ(s->UvRect(), glm::vec4(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(s->pivot, glm::vec2(0, 0));
}

TEST(Texture2D, OneChannelTexturesReadAsWhiteWithThatAlphaAndKeepOneByteATexel) {
    auto tex = Texture2D::Alpha8(3, 2);
    ASSERT_EQ(tex->Format(), TextureFormat::Alpha8);
    EXPECT_EQ(tex->Width(), 3);
    EXPECT_EQ(tex->Height(), 2);
    EXPECT_EQ(tex->MipCount(), 1);
    EXPECT_EQ(tex->AlphaPixels().size(), 6u);
    tex->MutableAlpha()[2] = 255;  // top row, right
    tex->MutableAlpha()[3] = 51;   // bottom row, left
    EXPECT_EQ(tex->GetPixel(2, 1), Color(1, 1, 1, 1));
    EXPECT_EQ(tex->GetPixel(0, 0), Color(1, 1, 1, 0.2f));
    EXPECT_EQ(tex->GetPixel(1, 0), Color(1, 1, 1, 0));
    EXPECT_EQ(tex->GetPixel(9, 9), Color(1, 1, 1, 1)) << "clamped to the edge";
    // A picture makes it a colour texture again.
    tex->SetImage(Image(4, 4, Color(1, 0, 0)), false);
    EXPECT_EQ(tex->Format(), TextureFormat::RGBA32);
    EXPECT_TRUE(tex->AlphaPixels().empty());
    EXPECT_EQ(tex->Width(), 4);
    EXPECT_EQ(tex->GetPixel(0, 0), Color(1, 0, 0));
}

}  // namespace engine::render
