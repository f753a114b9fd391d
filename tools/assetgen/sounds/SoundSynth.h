#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace assetgen::sounds {

// A rendered sound: interleaved float samples in -1..1.
struct Sound {
    int rate = 44100;
    int channels = 1;
    std::vector<float> samples;
    bool loop = false;
    std::string format = "wav";  // "wav" or "ogg"
};

// Renders a recipe:
// { "rate": 44100, "channels": 1, "format": "wav", "length": 0.5, "loop": false, "peak": 0.89, "seed": 1,
//   "layers": [ { "wave": "sine|square|saw|triangle|noise|pink", "freq": 440, "freqEnd": 220,
//                 "start": 0, "length": 0.3, "gain": 0.5, "pan": 0, "harmonics": [1, 0.5],
//                 "envelope": { "attack": 0.01, "decay": 0.1, "sustain": 0.6, "release": 0.1 },
//                 "filter": { "type": "lowpass|highpass|bandpass", "cutoff": 1200, "cutoffEnd": 300, "q": 0.7 },
//                 "vibrato": { "rate": 5, "depth": 0.02 }, "tremolo": { "rate": 8, "depth": 0.3 } } ],
//   "sequence": { "bpm": 120, "voices": { "lead": { ...layer... } },
//                 "notes": [ [beat, "C4", beats, "lead", gain], ... ] } }
// Loops join without a jump: layers that span the loop are cross-faded into its start, shorter
// ones (notes) wrap around. The result is scaled so its peak is "peak" (below full scale).
bool Render(const nlohmann::json& recipe, Sound& out, std::string& error);

std::vector<unsigned char> EncodeWav(const Sound& sound);
bool EncodeOgg(const Sound& sound, std::vector<unsigned char>& out, std::string& error);

}  // namespace assetgen::sounds
