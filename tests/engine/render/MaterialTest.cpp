// Material files, properties and their fallbacks; textures, cube maps, pictures.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "engine/render/Image.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/resources/Resources.h"
#include "engine/testing/TestWorld.h"
#include "engine/resources/BackgroundJobs.h"

namespace engine::render {

namespace {
// Only problems in the material come back as null with the reason in error. Text that isn't valid
// JSON makes the parser throw before FromJson runs, so the cases must be well formed. The path
// needs no file behind it: it prefixes the messages and gives the material its name, "Test".
std::shared_ptr<Material> Parse(const std::string& text, std::string& error) {
    auto j = nlohmann::ordered_json::parse(text);
    return Material::FromJson(j, "Common/Materials/Test.mat.json", error);
}
}  // namespace

// Reads one material holding a value of each kind, then checks each through its getter. The
// texture settings are checked on the loaded texture itself, not only on the property that points
// to it.
TEST(Material, ReadsShaderAndEveryKindOfProperty) {
    engine::testing::WorldOptions o;
    // The root has to be in the options before the world is made, since the checker picture the
    // material names comes from the fixtures.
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
    // The last two hex digits are the alpha: 0x80 is 128, so 128 / 255, about 0.502. The opaque
    // colour above prints back with six digits and no alpha.
    EXPECT_NEAR(m->GetColor("_HeartbeatColor").a, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(m->GetFloat("_NightDay"), 0.25f);
    // Two to four numbers are accepted, and the components not given are filled with 0, here w.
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
    // Two white and two black texels average to 0.5 in the stored values. Averaging in linear
    // light would give about 0.73, far outside the tolerance, which only has to cover rounding to
    // a byte.
    EXPECT_NEAR(t->texture->GetPixel(0, 0, 1).r, 0.5f, 0.01f);
}

TEST(Material, BadFilesNameTheFileTheJsonPlaceAndTheProblem) {
    engine::testing::World world;
    struct Case {
        const char* text;
        const char* expected;
    };
    // The first case checks the whole message, with the file name in front. The others give just
    // the part from the JSON place on, which is enough because the check looks for the text
    // anywhere in the error.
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
    // A refused shader name must leave the material on the shader it had, so a bad name cannot
    // strand it without one.
    EXPECT_FALSE(m.SetShader("NoSuchShader"));
    EXPECT_EQ(m.ShaderName(), "BakedWorld");
    // Globals are static and outlive this test, so they are cleared here. The new material below
    // then gets its default of -1; a global left over would give 1.
    Material::ClearGlobals();
    EXPECT_FLOAT_EQ(Material().GetFloat("_NightDay", -1), -1);
}

// PNG is lossless, so every byte must return, the half-transparent pixel included. JPEG is lossy
// and carries no alpha, so only the width and one blue value within a tolerance are compared.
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
    // Twenty bytes hold the signature (8), the chunk's length and type (4 + 4) and the width (4),
    // so the data is recognisably a PNG but stops before its height.
    std::vector<uint8_t> junk(png.begin(), png.begin() + 20);
    EXPECT_FALSE(untouched.Decode(junk.data(), junk.size(), why));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(untouched.Width(), 2);  // a failed decode leaves the picture as it was
    EXPECT_FALSE(untouched.Decode(nullptr, 0, why));

    // Writing goes through a temporary file; a failure leaves nothing behind.
    auto dir = engine::testing::MakeTempDir("vg-image");
    EXPECT_TRUE(img.WritePng(dir + "/a.png", why)) << why;
    EXPECT_TRUE(std::filesystem::exists(dir + "/a.png"));
    // The parent directory does not exist and WritePng does not create it, so the write has to
    // fail with a reason.
    EXPECT_FALSE(img.WritePng(dir + "/missing/a.png", why));
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing/a.png.tmp"));
    std::filesystem::remove_all(dir);
}

TEST(Image, DecodeRefusesPicturesAboveTheSizeLimit) {
    // One pixel over in width and a single row high: the limit holds for each side, not for the
    // area, which is tiny here.
    Image big(4097, 1);
    auto png = big.EncodePng();
    Image out;
    std::string why;
    EXPECT_FALSE(out.Decode(png.data(), png.size(), why));
    EXPECT_NE(why.find("4096"), std::string::npos);
}

// Halves go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2. Rounding halves up would give 1,
// 2 and 3. Values outside 0 to 1 are clamped first, so they can't wrap round in the byte.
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
    // 2 x 2 texels of three bytes, with no padding at the end of a row.
    EXPECT_EQ(rgb.FacePixels(CubeFace::PositiveY).size(), 12u);
    ASSERT_TRUE(packed.SetFace(CubeFace::NegativeZ, Image(2, 2, Color(1, 0, 0)), why));
    // Pure red packs to 0xF800 and the low byte is stored first, so the red bits are in byte 1.
    EXPECT_EQ(packed.FacePixels(CubeFace::NegativeZ)[1], 0xF8);  // red in the top five bits
    EXPECT_FALSE(rgb.SetFace(CubeFace::PositiveX, Image(3, 2), why));
    EXPECT_NE(why.find("2x2"), std::string::npos);
}

namespace {
// Six faces of `edge` texels, each a gradient of its own colour, so a face mixed up with another,
// or a row turned round, shows.
std::array<Image, 6> GradientFaces(int edge) {
    // The index is the face number, in the order px, nx, py, ny, pz, nz. WriteFaces names its
    // files in the same order and FaceByFace casts the index to CubeFace, so the three must stay
    // in step.
    const Color tints[6] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    std::array<Image, 6> faces;
    for (int f = 0; f < 6; ++f) {
        faces[f] = Image(edge, edge);
        for (int y = 0; y < edge; ++y)
            for (int x = 0; x < edge; ++x) {
                // t grows along a row and then from row to row, from 0 to just under 1. With an
                // edge of 8, texel (3, 2) has t = 19 / 64, and the first texels of the top and
                // bottom rows have 0 and 56 / 64.
                float t = float(x + y * edge) / float(edge * edge);
                // Red rises with t and green falls; blue stays at 0.75 on the faces tinted with it
                // and 0.25 on the others.
                faces[f].SetPixel(x, y, Color(tints[f].r * t, tints[f].g * (1 - t), tints[f].b * 0.5f + 0.25f, 1));
            }
    }
    return faces;
}

// The directory must exist already. A failed write is reported with EXPECT because gtest's ASSERT
// macros return without a value, which a function returning the files cannot do.
std::array<std::string, 6> WriteFaces(const std::string& dir, const std::array<Image, 6>& faces) {
    static const char* names[6] = {"px", "nx", "py", "ny", "pz", "nz"};
    std::array<std::string, 6> files;
    for (int f = 0; f < 6; ++f) {
        files[f] = dir + "/Sky_" + names[f] + ".png";
        std::string why;
        EXPECT_TRUE(faces[f].WritePng(files[f], why)) << why;
    }
    return files;
}

// The reference the file-based cube maps are compared with: the same pictures set directly, with
// no decoding or background work. The edge comes from the first face, so all six must share its
// size.
std::shared_ptr<CubeMap> FaceByFace(const std::array<Image, 6>& faces, CubeFormat format) {
    auto cube = std::make_shared<CubeMap>(faces[0].Width(), format);
    std::string why;
    for (int f = 0; f < 6; ++f) EXPECT_TRUE(cube->SetFace(CubeFace(f), faces[f], why)) << why;
    return cube;
}
}  // namespace

TEST(CubeMap, PictureFilesDecodedLaterGiveTheFacesSetOneByOne) {
    auto dir = engine::testing::MakeTempDir("vg-cube");
    const auto faces = GradientFaces(8);
    const auto files = WriteFaces(dir, faces);
    // Read before the reader could start, after it has had every chance to decode, and in a
    // session that decodes nothing ahead.
    struct Case {
        bool ahead, waitForPool;
    };
    for (CubeFormat format : {CubeFormat::RGB24, CubeFormat::RGB565})
        for (auto [ahead, waitForPool] : {Case{true, false}, Case{true, true}, Case{false, true}}) {
            // The flag is static, so it is set before each cube map is made and put back after the
            // loops; otherwise later tests would run with the last case's false.
            CubeMap::decodeAhead = ahead;
            auto later = CubeMap::FromFiles(files, format, "Test/Sky");
            EXPECT_TRUE(later->FacesPending());
            if (waitForPool) engine::BackgroundJobs::DrainUnwaited();
            EXPECT_TRUE(later->FacesPending()) << "faces are taken in by the first read, not by the reader";
            auto expected = FaceByFace(faces, format);
            // Edge() is the first read, and it takes in all six faces at once, so nothing is
            // pending right after it. Any read placed above this line would break the checks on
            // FacesPending before it.
            EXPECT_EQ(later->Edge(), 8);
            EXPECT_FALSE(later->FacesPending());
            for (int f = 0; f < 6; ++f)
                EXPECT_EQ(later->FacePixels(CubeFace(f)), expected->FacePixels(CubeFace(f))) << "face " << f;
            // A face set afterwards replaces the decoded one, as on any cube map.
            std::string why;
            const Image black(8, 8, Color(0, 0, 0));
            ASSERT_TRUE(later->SetFace(CubeFace::NegativeY, black, why)) << why;
            ASSERT_TRUE(expected->SetFace(CubeFace::NegativeY, black, why)) << why;
            EXPECT_EQ(later->FacePixels(CubeFace::NegativeY), expected->FacePixels(CubeFace::NegativeY));
        }
    CubeMap::decodeAhead = true;
    // A cube map let go of before its faces were read leaves the worker nothing to do.
    CubeMap::FromFiles(files, CubeFormat::RGB24, "Test/Gone");
    engine::BackgroundJobs::DrainUnwaited();
    std::filesystem::remove_all(dir);
}

TEST(CubeMap, AFaceThatDoesNotDecodeOrFitIsWhiteAndNamedInTheLog) {
    auto dir = engine::testing::MakeTempDir("vg-cube");
    auto faces = GradientFaces(8);
    // Three faces are damaged in three ways: px holds bytes that are no picture, ny has the wrong
    // size and nz has no file. The other three must come through untouched.
    faces[3] = GradientFaces(4)[3];  // a face of another size
    auto files = WriteFaces(dir, faces);
    {
        // The inner scope closes the stream, so the broken bytes are on disk before the cube map
        // reads the file.
        std::ofstream broken(files[0], std::ios::binary | std::ios::trunc);
        broken << "not a picture";
    }
    files[5] = dir + "/Missing.png";
    std::vector<std::string> errors;
    engine::SetLogSink([&](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) errors.emplace_back(line);
    });
    auto cube = CubeMap::FromFiles(files, CubeFormat::RGB24, "Test/Damaged");
    // Face 0 is broken, so the edge of 8 comes from face 1. This read also takes in the faces and
    // logs their errors, so it has to come before the sink, which refers to the local vector, is
    // removed.
    EXPECT_EQ(cube->Edge(), 8) << "the edge is the first face that decodes";
    engine::SetLogSink({});
    const std::vector<uint8_t> white(8 * 8 * 3, 255);
    auto good = FaceByFace(GradientFaces(8), CubeFormat::RGB24);
    for (int f = 0; f < 6; ++f) {
        const bool damaged = f == 0 || f == 3 || f == 5;
        EXPECT_EQ(cube->FacePixels(CubeFace(f)), damaged ? white : good->FacePixels(CubeFace(f))) << "face " << f;
    }
    // The order is px, nz, ny and not the face order: files that give no picture are logged first,
    // and a wrong size after them, as it can be judged only against the edge.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("Test/Damaged: /faces/px"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("/faces/nz: cannot read"), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("/faces/ny: a cube face must be 8x8, not 4x4"), std::string::npos) << errors[2];
    std::filesystem::remove_all(dir);
}

TEST(CubeMap, TheFileNamesSixPicturesThatArePresentAtTheLoad) {
    auto root = engine::testing::MakeTempDir("vg-cube-root");
    std::filesystem::create_directories(root + "/Skies");
    const auto faces = GradientFaces(4);
    WriteFaces(root + "/Skies", faces);
    auto write = [&](const std::string& name, const std::string& text) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before anything loads it.
        std::ofstream(root + "/Skies/" + name + ".cubemap.json") << text;
    };
    write("Packed", R"({ "format": "RGB565", "faces": { "px": "res:Skies/Sky_px", "nx": "res:Skies/Sky_nx",
        "py": "res:Skies/Sky_py", "ny": "res:Skies/Sky_ny", "pz": "res:Skies/Sky_pz", "nz": "res:Skies/Sky_nz" } })");
    write("NoFace", R"({ "faces": { "px": "res:Skies/Sky_px", "nx": "res:Skies/Sky_nx", "py": "res:Skies/Sky_py",
        "ny": "res:Skies/Sky_ny", "pz": "res:Skies/Sky_pz", "nz": "res:Skies/Nowhere" } })");
    engine::testing::WorldOptions o;
    o.extraAssetRoots = {root};
    engine::testing::World world(o);
    std::vector<std::string> errors;
    engine::SetLogSink([&](engine::LogLevel level, std::string_view line) {
        if (level == engine::LogLevel::Error) errors.emplace_back(line);
    });
    auto packed = Resources::Load<CubeMap>("Skies/Packed");
    // Unlike CubeMap::FromFiles, which takes a missing path and makes that face white, loading the
    // JSON file checks that each picture is there and gives null with one error.
    auto none = Resources::Load<CubeMap>("Skies/NoFace");
    engine::SetLogSink({});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->name, "Skies/Packed");
    EXPECT_EQ(packed->Format(), CubeFormat::RGB565);
    auto expected = FaceByFace(faces, CubeFormat::RGB565);
    for (int f = 0; f < 6; ++f) EXPECT_EQ(packed->FacePixels(CubeFace(f)), expected->FacePixels(CubeFace(f))) << f;
    EXPECT_FALSE(none) << "a picture that is not there fails the load, as before";
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("/faces/nz: no picture at \"Skies/Nowhere\""), std::string::npos) << errors[0];
    std::filesystem::remove_all(root);
}

TEST(Sprite, RegionUvAndPivot) {
    auto tex = std::make_shared<Texture2D>(Image(64, 32));
    auto s = Sprite::Create(tex, Rect{16, 8, 32, 16}, {0, 0});
    // Offset and size as fractions of the 64 x 32 texture: 16 / 64, 8 / 32, 32 / 64, 16 / 32. The
    // last two are not the far corner, which would be 0.75, 0.75.
    EXPECT_EQ(s->UvRect(), glm::vec4(0.25f, 0.25f, 0.5f, 0.5f));
    EXPECT_EQ(s->pivot, glm::vec2(0, 0));
}

// The alpha bytes run from the top row down while GetPixel counts y from the bottom. In this 3 x 2
// texture byte 2 is therefore pixel (2, 1) and byte 3 is pixel (0, 0), where 51 / 255 reads as
// 0.2.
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
    // Coordinates past the edge take the nearest texel, so (9, 9) becomes (2, 1), the one set to
    // 255.
    EXPECT_EQ(tex->GetPixel(9, 9), Color(1, 1, 1, 1)) << "clamped to the edge";
    // A picture makes it a colour texture again.
    tex->SetImage(Image(4, 4, Color(1, 0, 0)), false);
    EXPECT_EQ(tex->Format(), TextureFormat::RGBA32);
    // The one-byte storage is emptied when the picture goes in, so a texture holds its pixels in
    // one format at a time.
    EXPECT_TRUE(tex->AlphaPixels().empty());
    EXPECT_EQ(tex->Width(), 4);
    EXPECT_EQ(tex->GetPixel(0, 0), Color(1, 0, 0));
}

}  // namespace engine::render
