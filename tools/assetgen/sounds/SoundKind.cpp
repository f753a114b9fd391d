// Sounds from recipes/sounds/**/*.json into Audio/**.wav (or .ogg).
#include <fstream>

#include "AssetKinds.h"
#include "sounds/SoundSynth.h"

namespace assetgen::sounds {

namespace {

bool Generate(const std::filesystem::path& recipe, const std::filesystem::path& stem, std::string& error) {
    std::ifstream in(recipe);
    // With exceptions off, bad JSON comes back as a discarded value. A recipe that cannot be
    // opened ends up here too, since the parser sees empty input.
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded()) {
        error = "not valid JSON";
        return false;
    }
    Sound sound;
    if (!Render(j, sound, error)) return false;
    std::vector<unsigned char> bytes;
    // Appending with += keeps dots already in the stem, where replace_extension would cut
    // "door.open" down to "door".
    std::filesystem::path file = stem;
    if (sound.format == "ogg") {
        if (!EncodeOgg(sound, bytes, error)) return false;
        file += ".ogg";
    } else {
        bytes = EncodeWav(sound);
        file += ".wav";
    }
    return WriteFileAtomically(file, bytes, error);
}

const RegisterFileKind registered({"sounds", "Audio", &Generate});

}  // namespace

}  // namespace assetgen::sounds
