/*
 * Holds the CPU side of textures, cube maps and sprites, and builds the resource loaders for them.
 * A picture is decoded into an Image, which becomes level 0 of a texture, and edits are announced
 * by touching the GPU slot along with a range of changed rows. Cube maps made from files start as
 * placeholders: a worker or the first read decodes the six faces into a shared Pending, and that
 * first read moves them into the cube map. Sprites add a pixel rectangle and a pivot to a texture.
 */
#include "engine/render/Texture.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <mutex>

#include "engine/core/Log.h"
#include "engine/resources/BackgroundJobs.h"
#include "engine/resources/Resources.h"
#include "engine/scene/Fields.h"

namespace engine::render {

namespace {
// Makes the next mip level by averaging 2x2 blocks channel by channel.
Image HalfSize(const Image& src) {
    int w = std::max(1, src.Width() / 2), h = std::max(1, src.Height() / 2);
    Image out(w, h);
    const auto& in = src.Pixels();
    auto& px = out.Pixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int sum = 0, n = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx) {
                        // The clamp matters once a side is down to 1: a 4x1 picture has no second
                        // row, so its only row is counted twice.
                        int sx = std::min(src.Width() - 1, x * 2 + dx), sy = std::min(src.Height() - 1, y * 2 + dy);
                        sum += in[(size_t(sy) * src.Width() + sx) * 4 + c];
                        ++n;
                    }
                // Adding n / 2 rounds to nearest: a sum of 42 over 4 texels gives 44 / 4 = 11,
                // where plain division would give 10.
                px[(size_t(y) * w + x) * 4 + c] = static_cast<uint8_t>((sum + n / 2) / n);
            }
    return out;
}
}  // namespace

Texture2D::Texture2D(Image image, bool mipmaps) { SetImage(std::move(image), mipmaps); }

std::shared_ptr<Texture2D> Texture2D::Alpha8(int width, int height) {
    auto t = std::make_shared<Texture2D>();
    t->format = TextureFormat::Alpha8;
    t->alphaWidth = std::max(0, width);
    t->alphaHeight = std::max(0, height);
    // The sides are widened before the product so that it is not computed in int.
    t->alpha.assign(static_cast<size_t>(t->alphaWidth) * static_cast<size_t>(t->alphaHeight), 0);
    t->gpu.Touch();
    return t;
}

void Texture2D::SetImage(Image image, bool mipmaps) {
    format = TextureFormat::RGBA32;
    // Width(), Height() and MipCount() choose their source by format, so the one-channel data goes
    // when the texture turns RGBA32.
    alpha = {};
    alphaWidth = alphaHeight = 0;
    levels.clear();
    levels.push_back(std::move(image));
    // Each level is made from the one before until both sides are 1: 8x2, 4x1, 2x1, 1x1.
    if (mipmaps)
        while (levels.back().Width() > 1 || levels.back().Height() > 1) levels.push_back(HalfSize(levels.back()));
    // The default value means the whole picture changed, which drops any row range gathered for
    // the old one.
    changedRows = {};
    gpu.Touch();
}

void Texture2D::ApplyRows(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, Height() - 1);
    // Ranges that lie outside the picture, or are reversed, change nothing.
    if (first > last) return;
    // Calls merge into one covering range: rows 2 to 3 and then 8 to 9 give 2 to 9. Once `whole`
    // is set, naming rows must not narrow it.
    if (!changedRows.whole) {
        // last < first marks an empty range. Its `first` of 0 must not enter the minimum, or every
        // range would start at row 0.
        changedRows.first = changedRows.last < changedRows.first ? first : std::min(changedRows.first, first);
        changedRows.last = std::max(changedRows.last, last);
    }
    gpu.Touch();
}

// A mip level that does not exist, or a texture without pixels, reads as clear instead of failing.
// Rows are stored from the top but y counts from the bottom, so in a picture 4 high y = 0 reads
// stored row 3.
Color Texture2D::GetPixel(int x, int y, int mip) const {
    if (mip < 0 || mip >= MipCount() || Width() <= 0 || Height() <= 0) return Color::Clear();
    if (format == TextureFormat::Alpha8) {
        x = std::clamp(x, 0, alphaWidth - 1);
        y = std::clamp(y, 0, alphaHeight - 1);
        uint8_t a = alpha[static_cast<size_t>(alphaHeight - 1 - y) * static_cast<size_t>(alphaWidth) + static_cast<size_t>(x)];
        return Color(1, 1, 1, a / 255.0f);
    }
    const Image& img = levels[mip];
    x = std::clamp(x, 0, img.Width() - 1);
    y = std::clamp(y, 0, img.Height() - 1);
    return img.GetPixel(x, img.Height() - 1 - y);
}

std::shared_ptr<Texture2D> Texture2D::Decode(const uint8_t* data, size_t size, bool mipmaps, std::string& error) {
    Image img;
    if (!img.Decode(data, size, error)) return nullptr;
    return std::make_shared<Texture2D>(std::move(img), mipmaps);
}

ResourceLoader Texture2D::MakeLoader() {
    ResourceLoader l;
    l.extensions = {".png", ".jpg", ".jpeg"};
    l.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        auto t = Decode(bytes.data(), bytes.size(), false, error);
        if (!t) return nullptr;
        // Keeps what follows the last slash: "ui/icon" gives "icon". Without a slash, npos + 1
        // wraps to 0 and the whole path is kept.
        t->name = file.path.substr(file.path.find_last_of('/') + 1);
        return t;
    };
    return l;
}

namespace {
size_t BytesPerTexel(CubeFormat format) { return format == CubeFormat::RGB24 ? 3 : 2; }

// Bytes of 255 are white in both formats, since two of them make 0xffff in 5-6-5.
std::vector<uint8_t> WhiteFace(int edge, CubeFormat format) {
    return std::vector<uint8_t>(size_t(edge) * edge * BytesPerTexel(format), 255);
}

// A picture of the edge's size in the face's format (the caller checks the size).
std::vector<uint8_t> ConvertFace(const Image& image, CubeFormat format) {
    std::vector<uint8_t> out;
    const auto& in = image.Pixels();
    if (format == CubeFormat::RGB24) {
        out.reserve(in.size() / 4 * 3);
        for (size_t i = 0; i < in.size(); i += 4) out.insert(out.end(), {in[i], in[i + 1], in[i + 2]});
    } else {
        out.reserve(in.size() / 4 * 2);
        for (size_t i = 0; i < in.size(); i += 4) {
            // Each channel is scaled with rounding and alpha is dropped. Red 128 becomes (128 * 31
            // + 127) / 255 = 16; pure red packs to 0xf800 and is stored as 00 f8, low byte first.
            uint16_t v = uint16_t(((in[i] * 31 + 127) / 255) << 11 | ((in[i + 1] * 63 + 127) / 255) << 5 |
                                  ((in[i + 2] * 31 + 127) / 255));
            out.push_back(uint8_t(v & 0xff));
            out.push_back(uint8_t(v >> 8));
        }
    }
    return out;
}

std::string FaceSizeError(int edge, const Image& image) {
    return "a cube face must be " + std::to_string(edge) + "x" + std::to_string(edge) + ", not " +
           std::to_string(image.Width()) + "x" + std::to_string(image.Height());
}

constexpr const char* kFaceNames[6] = {"px", "nx", "py", "ny", "pz", "nz"};
}  // namespace

// The decode of a cube map's faces from their files. Whoever decodes holds the mutex, so a read
// that comes while a worker decodes waits for it, and a worker that comes after a read finds the
// work done.
struct CubeMap::Pending {
    std::mutex mutex;
    std::array<std::string, 6> files;
    bool decoded = false;
    int edge = 1;
    std::array<std::vector<uint8_t>, 6> faces;
    std::vector<std::string> errors;

    // Call with the mutex held, and only while `decoded` is false. Problems are collected instead
    // of logged, because the cube map's name is not known here.
    void Decode(CubeFormat format) {
        std::array<Image, 6> pictures;
        for (int i = 0; i < 6; ++i) {
            std::string why;
            std::ifstream in(files[i], std::ios::binary);
            if (!in) {
                why = "cannot read " + files[i];
            } else {
                std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                if (!pictures[i].Decode(data.data(), data.size(), why)) {
                    // A non-empty `why` is what marks a failure below, so a decoder that gives no
                    // reason still needs one.
                    if (why.empty()) why = "not a picture";
                } else if (pictures[i].Empty()) {
                    why = "an empty picture";
                }
            }
            if (!why.empty()) {
                // Whatever the failure was, an empty picture stands for it from here on.
                pictures[i] = Image();
                errors.push_back(std::string("/faces/") + kFaceNames[i] + ": " + why);
            }
        }
        // The edge comes from the first face that decoded, in px to nz order. When none did, it
        // stays 1 and all six faces are single white texels.
        for (const Image& p : pictures)
            if (!p.Empty()) {
                edge = p.Width();
                break;
            }
        for (int i = 0; i < 6; ++i) {
            const Image& p = pictures[i];
            // The face that set the edge is tested too: a 256x128 picture sets 256, fails on its
            // height and turns white.
            if (!p.Empty() && (p.Width() != edge || p.Height() != edge)) {
                errors.push_back(std::string("/faces/") + kFaceNames[i] + ": " + FaceSizeError(edge, p));
                faces[i] = WhiteFace(edge, format);
            } else {
                faces[i] = p.Empty() ? WhiteFace(edge, format) : ConvertFace(p, format);
            }
        }
        decoded = true;
    }
};

CubeMap::CubeMap(int e, CubeFormat f) : edge(std::max(1, e)), format(f) {
    for (auto& face : faces) face = WhiteFace(edge, format);
}

std::shared_ptr<CubeMap> CubeMap::FromFiles(std::array<std::string, 6> files, CubeFormat format, std::string name) {
    // The edge of 1 is a placeholder until the decoded one is taken in.
    auto cube = std::make_shared<CubeMap>(1, format);
    cube->name = std::move(name);
    cube->pending = std::make_shared<Pending>();
    cube->pending->files = std::move(files);
    if (!decodeAhead) return cube;
    // One cube map at a time on the reader nothing waits for, so the decodes of a catalogue's
    // skies leave the other cores to the frame and to the reads it does wait for.
    BackgroundJobs::QueueUnwaited(
        [wanted = std::weak_ptr<Pending>(cube->pending), format] {
            // Holding only a weak pointer lets the job skip work nobody needs any more. Once
            // locked, p keeps the Pending alive through the decode even if the cube map goes away
            // meanwhile.
            auto p = wanted.lock();
            if (!p) return;  // already taken in, or the cube map is gone
            std::lock_guard lock(p->mutex);
            // A read may have decoded the faces while this job waited for the mutex.
            if (!p->decoded) p->Decode(format);
        },
        {});
    return cube;
}

void CubeMap::TakeDecodedFaces() const {
    // The local pointer keeps the Pending alive after the member is cleared. It is declared before
    // the lock, so the mutex is released before the Pending can be destroyed.
    std::shared_ptr<Pending> p = std::move(pending);
    pending.reset();
    std::lock_guard lock(p->mutex);
    // Taking the mutex waited for any decode under way; if none has run, this thread does it now.
    if (!p->decoded) p->Decode(format);
    edge = p->edge;
    faces = std::move(p->faces);
    for (const std::string& e : p->errors) LogError("cube map " + name + ": " + e);
}

void CubeMap::SetFacePixels(CubeFace face, std::vector<uint8_t> pixels) {
    // Pending faces must come in first: they set the edge used below, and a later read would
    // otherwise replace the face set here.
    Settle();
    // Short data is filled up with zeros and long data is cut, so a face has exactly the bytes its
    // edge and format need. An RGB24 face of edge 2 has 12.
    pixels.resize(size_t(edge) * edge * BytesPerTexel(format), 0);
    faces[static_cast<int>(face)] = std::move(pixels);
}

bool CubeMap::SetFace(CubeFace face, const Image& image, std::string& error) {
    // Edge() runs first and settles the cube map, which is why the plain member can be used after
    // it.
    if (image.Width() != Edge() || image.Height() != edge) {
        error = FaceSizeError(edge, image);
        return false;
    }
    SetFacePixels(face, ConvertFace(image, format));
    return true;
}

ResourceLoader CubeMap::MakeLoader() {
    ResourceLoader l;
    l.extensions = {".cubemap.json"};
    l.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        // Exceptions are off, so malformed text gives a discarded value, tested next.
        Json j = Json::parse(bytes.begin(), bytes.end(), nullptr, false);
        if (j.is_discarded() || !j.is_object()) {
            error = "not a JSON object";
            return nullptr;
        }
        CubeFormat format = CubeFormat::RGB24;
        if (j.contains("format")) {
            // A format that is not a string ends in the same error as an unknown name.
            std::string f = j["format"].is_string() ? j["format"].get<std::string>() : "";
            if (f == "RGB565") {
                format = CubeFormat::RGB565;
            } else if (f != "RGB24") {
                error = "/format: expected \"RGB24\" or \"RGB565\"";
                return nullptr;
            }
        }
        if (!j.contains("faces") || !j["faces"].is_object()) {
            error = "/faces: expected an object with px, nx, py, ny, pz, nz";
            return nullptr;
        }
        std::array<std::string, 6> files;
        for (int i = 0; i < 6; ++i) {
            // A missing face reads as a null value and fails the string test below.
            const Json& f = j["faces"].value(kFaceNames[i], Json());
            std::string where = std::string("/faces/") + kFaceNames[i];
            if (!f.is_string()) {
                error = where + ": expected a picture \"res:Path\"";
                return nullptr;
            }
            std::string path = f.get<std::string>();
            // Only a leading "res:" is removed: "res:sky/px" becomes "sky/px", and a path without
            // it is used as it is.
            if (path.rfind("res:", 0) == 0) path.erase(0, 4);
            auto picture = Resources::Find(path, {".png", ".jpg", ".jpeg"});
            if (!picture) {
                error = where + ": no picture at \"" + path + "\"";
                return nullptr;
            }
            files[i] = picture->file;
        }
        // The pictures have only been located so far. One that does not decode shows up later as a
        // logged error and a white face, not as a failed load.
        return FromFiles(std::move(files), format, file.path);
    };
    return l;
}

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, glm::vec2 pivot) {
    auto s = std::make_shared<Sprite>();
    s->texture = std::move(texture);
    s->rect = rect;
    s->pivot = pivot;
    // The name is read through the sprite because the parameter has been moved from.
    if (s->texture) s->name = s->texture->name;
    return s;
}

glm::vec4 Sprite::UvRect() const {
    if (!texture || texture->Width() == 0) return {0, 0, 1, 1};
    float w = float(texture->Width()), h = float(texture->Height());
    // On a 256x128 texture, the rectangle (64, 32, 128, 64) gives (0.25, 0.25, 0.5, 0.5). Nothing
    // is clamped to the texture.
    return {rect.x / w, rect.y / h, rect.width / w, rect.height / h};
}

ResourceLoader Sprite::MakeLoader() {
    ResourceLoader l;
    l.extensions = {".png", ".jpg", ".jpeg"};
    l.read = [](const ResourceFile& file, std::vector<uint8_t>&& bytes, std::string& error) -> std::shared_ptr<void> {
        auto t = Texture2D::Decode(bytes.data(), bytes.size(), false, error);
        if (!t) return nullptr;
        t->name = file.path.substr(file.path.find_last_of('/') + 1);
        // t is copied, not moved, because the rectangle's arguments read it in the same call and
        // their order of evaluation is not fixed.
        return Create(t, Rect{0, 0, float(t->Width()), float(t->Height())}, {0.5f, 0.5f});
    };
    return l;
}

}  // namespace engine::render
