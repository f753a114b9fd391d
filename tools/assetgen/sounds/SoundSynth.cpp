/*
 * Turns a JSON recipe into normalised samples. Render reads and range-checks the settings, then
 * turns both plain layers and sequence notes into one list of Layer values, so that notes and
 * layers share a single rendering path. RenderLayer adds each one into a mono buffer and a
 * pan-weighted buffer, running oscillator or noise, filter, tremolo and envelope sample by sample.
 * Render then closes the loop if asked, splits the two buffers into left and right, and scales the
 * result to the wanted peak. Noise comes from seeded generators, so the same recipe gives the same
 * noise.
 */
#include "sounds/SoundSynth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>

namespace assetgen::sounds {

namespace {

using json = nlohmann::json;
constexpr double pi = 3.14159265358979323846;

// Times are in seconds and sustain is a level from 0 to 1. EnvelopeAt divides by attack and
// release, so neither may be zero; ReadLayer holds both at 0.002 or more.
struct Envelope {
    double attack = 0.002, decay = 0, sustain = 1, release = 0.002;
};

// A cutoffEnd of -1 means the cutoff stays put; a positive one makes it glide over the layer's
// length.
struct Filter {
    std::string type;  // empty: none
    double cutoff = 1000, cutoffEnd = -1, q = 0.707;
};

struct Layer {
    std::string wave = "sine";
    double freq = 440, freqEnd = -1;
    double start = 0, length = -1;  // -1: to the end of the sound
    double gain = 0.5, pan = 0, duty = 0.5;
    std::vector<double> harmonics{1};
    Envelope env;
    Filter filter;
    double vibratoRate = 0, vibratoDepth = 0, tremoloRate = 0, tremoloDepth = 0;
};

// Keeps the first error only. Once error is set, further reads return their fallbacks, so callers
// can read a run of fields and check once at the end. The where text is put before each message to
// say which part of the recipe failed.
struct Reader {
    std::string error;
    std::string where;
    // The range applies to values in the recipe, not to the fallback, so -1 can mean "not given"
    // even where the lowest allowed value is 0 or 1.
    double Num(const json& j, const char* key, double fallback, double lo, double hi) {
        if (!error.empty() || !j.contains(key)) return fallback;
        const json& v = j[key];
        if (!v.is_number() || v.get<double>() < lo || v.get<double>() > hi) {
            error = where + key + " must be a number in [" + std::to_string(lo) + ", " + std::to_string(hi) + "]";
            return fallback;
        }
        return v.get<double>();
    }
    std::string Str(const json& j, const char* key, std::string fallback, std::initializer_list<const char*> allowed) {
        if (!error.empty() || !j.contains(key)) return fallback;
        const json& v = j[key];
        if (v.is_string()) {
            for (const char* a : allowed)
                if (v.get<std::string>() == a) return a;
        }
        error = where + key + " has an unknown value";
        return fallback;
    }
};

bool ReadLayer(Reader& r, const json& j, Layer& l) {
    if (!j.is_object()) {
        r.error = r.where + "a layer is an object";
        return false;
    }
    l.wave = r.Str(j, "wave", l.wave, {"sine", "square", "saw", "triangle", "noise", "pink"});
    l.freq = r.Num(j, "freq", l.freq, 1, 20000);
    l.freqEnd = r.Num(j, "freqEnd", l.freqEnd, 1, 20000);
    l.start = r.Num(j, "start", l.start, 0, 600);
    l.length = r.Num(j, "length", l.length, 0, 600);
    l.gain = r.Num(j, "gain", l.gain, 0, 4);
    l.pan = r.Num(j, "pan", l.pan, -1, 1);
    l.duty = r.Num(j, "duty", l.duty, 0.05, 0.95);
    if (j.contains("harmonics")) {
        if (!j["harmonics"].is_array() || j["harmonics"].empty()) r.error = r.where + "harmonics is a list of gains";
        else {
            l.harmonics.clear();
            // An entry that is not a number becomes gain 0 rather than being skipped, so later
            // entries keep their harmonic number.
            for (const json& h : j["harmonics"]) l.harmonics.push_back(h.is_number() ? h.get<double>() : 0);
        }
    }
    if (j.contains("envelope")) {
        const json& e = j["envelope"];
        l.env.attack = std::max(0.002, r.Num(e, "attack", l.env.attack, 0, 60));
        l.env.decay = r.Num(e, "decay", l.env.decay, 0, 60);
        l.env.sustain = r.Num(e, "sustain", l.env.sustain, 0, 1);
        l.env.release = std::max(0.002, r.Num(e, "release", l.env.release, 0, 60));
    }
    if (j.contains("filter")) {
        const json& f = j["filter"];
        l.filter.type = r.Str(f, "type", "lowpass", {"lowpass", "highpass", "bandpass"});
        l.filter.cutoff = r.Num(f, "cutoff", l.filter.cutoff, 10, 20000);
        l.filter.cutoffEnd = r.Num(f, "cutoffEnd", l.filter.cutoffEnd, 10, 20000);
        l.filter.q = r.Num(f, "q", l.filter.q, 0.1, 30);
    }
    if (j.contains("vibrato")) {
        // An empty vibrato object turns the effect on with these values; without the key the depth
        // stays 0 and RenderLayer skips it. Tremolo works the same way.
        l.vibratoRate = r.Num(j["vibrato"], "rate", 5, 0, 100);
        l.vibratoDepth = r.Num(j["vibrato"], "depth", 0.02, 0, 1);
    }
    if (j.contains("tremolo")) {
        l.tremoloRate = r.Num(j["tremolo"], "rate", 5, 0, 100);
        l.tremoloDepth = r.Num(j["tremolo"], "depth", 0.3, 0, 1);
    }
    return r.error.empty();
}

// "C4", "F#3", "Bb5" to Hz (A4 = 440).
bool NoteFrequency(const std::string& name, double& hz) {
    // Semitones from A within one octave. Octave numbers change at C, so C to G lie below A and
    // only B lies above. C4 is -9, about 261.6 Hz; F#3 is -4 + 1 - 12 = -15, about 185 Hz.
    static const std::map<char, int> steps = {{'C', -9}, {'D', -7}, {'E', -5}, {'F', -4}, {'G', -2}, {'A', 0}, {'B', 2}};
    if (name.size() < 2 || !steps.count(name[0])) return false;
    int semis = steps.at(name[0]);
    size_t i = 1;
    if (name[i] == '#') semis++, i++;
    else if (name[i] == 'b') semis--, i++;
    if (i >= name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return false;
    int octave = name[i] - '0';
    hz = 440.0 * std::pow(2.0, (semis + (octave - 4) * 12) / 12.0);
    return true;
}

// A xorshift generator, whose state must not be zero or it would yield zeros forever; the + 1
// keeps seed 0 from doing that.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    double Next() {  // -1..1
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The top 53 bits over 2^52 lie in [0, 2), so the result lies in [-1, 1).
        return static_cast<double>(state >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }
};

// One biquad (the usual cookbook forms), its coefficients refreshed as the cutoff moves.
struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    // Changes only the coefficients. The sample history stays, so a moving cutoff does not restart
    // the filter.
    void Set(const std::string& type, double cutoff, double q, double rate) {
        // Keeps the cutoff below half the sample rate, past which alpha turns negative and the
        // filter unstable. At 8000 Hz the limit is 3600 Hz.
        cutoff = std::min(cutoff, rate * 0.45);
        double w = 2 * pi * cutoff / rate, c = std::cos(w), alpha = std::sin(w) / (2 * q);
        double a0 = 1 + alpha;
        if (type == "lowpass") {
            b0 = (1 - c) / 2, b1 = 1 - c, b2 = (1 - c) / 2;
        } else if (type == "highpass") {
            b0 = (1 + c) / 2, b1 = -(1 + c), b2 = (1 + c) / 2;
        } else {
            b0 = alpha, b1 = 0, b2 = -alpha;
        }
        a1 = -2 * c;
        double a2v = 1 - alpha;
        b0 /= a0, b1 /= a0, b2 /= a0, a1 /= a0, a2 = a2v / a0;
    }
    double Run(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // Older values must shift first: setting x1 before x2 would lose the previous input.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Phase counts in cycles and dphase is the cycles moved per sample, which sets how wide the
// smoothing around an edge is.
double Oscillator(const Layer& l, double phase, double dphase) {
    double p = phase - std::floor(phase);
    // Band-limited edges (polyBLEP) keep saws and squares free of aliasing fizz.
    auto blep = [dphase](double t) {
        if (t < dphase) {
            t /= dphase;
            return t + t - t * t - 1;
        }
        if (t > 1 - dphase) {
            t = (t - 1) / dphase;
            return t * t + t + t + 1;
        }
        return 0.0;
    };
    // The saw drops from 1 to -1 where p wraps. The correction is near 1 just before the wrap and
    // -1 just after, so both sides meet near 0.
    if (l.wave == "saw") return 2 * p - 1 - blep(p);
    if (l.wave == "square") {
        double v = p < l.duty ? 1 : -1;
        v += blep(p);
        // Shifts the phase so that the falling edge sits at 0, where blep expects it. With duty
        // 0.25, p = 0.2 becomes 0.95, just ahead of the edge.
        double q = p - l.duty;
        q -= std::floor(q);
        return v - blep(q);
    }
    if (l.wave == "triangle") return 1 - 4 * std::abs(p - 0.5);
    double v = 0;
    // Sine, the remaining wave, is the only one to use harmonics. Entry 0 is the fundamental, so
    // [1, 0.5] adds the octave at half gain.
    for (size_t h = 0; h < l.harmonics.size(); ++h) v += l.harmonics[h] * std::sin(2 * pi * p * static_cast<double>(h + 1));
    return v;
}

double EnvelopeAt(const Envelope& e, double t, double length) {
    double v;
    // With attack 0.01, decay 0.1 and sustain 0.6, the level at 0.06 s is 1 - 0.4 * 0.05 / 0.1 =
    // 0.8. A decay of 0 never reaches its division, because its branch covers no time.
    if (t < e.attack) v = t / e.attack;
    else if (t < e.attack + e.decay) v = 1 - (1 - e.sustain) * (t - e.attack) / e.decay;
    else v = e.sustain;
    double untilEnd = length - t;
    // Release multiplies whatever level has been reached, so a note that ends during its attack or
    // decay still fades to zero.
    if (untilEnd < e.release) v *= std::max(0.0, untilEnd / e.release);
    return v;
}

// Renders one layer into `mono` from its start, for `length` seconds (with `extra` beyond it,
// envelope-free, for loop cross-fades).
void RenderLayer(const Layer& l, double length, double extra, int rate, uint64_t seed, std::vector<double>& out,
                 std::vector<double>& panOut) {
    Random rng(seed);
    Biquad filter;
    const bool filtered = !l.filter.type.empty();
    double phase = 0, pink[7] = {0, 0, 0, 0, 0, 0, 0};
    const size_t first = static_cast<size_t>(l.start * rate);
    const size_t count = static_cast<size_t>((length + extra) * rate);
    for (size_t i = 0; i < count && first + i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        // Progress through the layer for glides. It stops at 1, so the run-on past the length
        // holds the final pitch and cutoff.
        const double u = length > 0 ? std::min(1.0, t / length) : 0;
        // The trigonometry is done every 32 samples to save work. Sample 0 is included, so the
        // filter is set before its first use.
        if (filtered && i % 32 == 0) {
            double cutoff = l.filter.cutoffEnd > 0 ? l.filter.cutoff * std::pow(l.filter.cutoffEnd / l.filter.cutoff, u)
                                                   : l.filter.cutoff;
            filter.Set(l.filter.type, cutoff, l.filter.q, rate);
        }
        // Glides by ratio, so the pitch moves evenly to the ear: 440 to 110 passes 220 halfway.
        double freq = l.freqEnd > 0 ? l.freq * std::pow(l.freqEnd / l.freq, u) : l.freq;
        if (l.vibratoDepth > 0) freq *= 1 + l.vibratoDepth * std::sin(2 * pi * l.vibratoRate * t);
        double v;
        if (l.wave == "noise") {
            v = rng.Next();
        } else if (l.wave == "pink") {
            double w = rng.Next();
            pink[0] = 0.99886 * pink[0] + w * 0.0555179;
            pink[1] = 0.99332 * pink[1] + w * 0.0750759;
            pink[2] = 0.96900 * pink[2] + w * 0.1538520;
            pink[3] = 0.86650 * pink[3] + w * 0.3104856;
            pink[4] = 0.55000 * pink[4] + w * 0.5329522;
            pink[5] = -0.7616 * pink[5] - w * 0.0168980;
            v = (pink[0] + pink[1] + pink[2] + pink[3] + pink[4] + pink[5] + pink[6] + w * 0.5362) * 0.11;
            // Stored after the sum, so it adds the previous sample's noise to the next output.
            pink[6] = w * 0.115926;
        } else {
            v = Oscillator(l, phase, freq / rate);
            // Adding up phase, rather than multiplying frequency by time, keeps the wave
            // continuous while glide or vibrato changes the pitch.
            phase += freq / rate;
            // Dropping whole cycles keeps precision in long sounds and does not alter the wave.
            if (phase > 1e6) phase -= std::floor(phase);
        }
        if (filtered) v = filter.Run(v);
        // Tremolo only lowers the level, between 1 and 1 - depth, and starts at 1.
        if (l.tremoloDepth > 0) v *= 1 - l.tremoloDepth * 0.5 * (1 - std::cos(2 * pi * l.tremoloRate * t));
        // A layer that runs on past its length (into a loop's cross-fade) holds its level.
        v *= l.gain * (extra > 0 ? EnvelopeAt(l.env, t, 1e9) : EnvelopeAt(l.env, t, length));
        out[first + i] += v;
        panOut[first + i] += v * l.pan;
    }
}

}  // namespace

bool Render(const json& recipe, Sound& out, std::string& error) {
    Reader r;
    if (!recipe.is_object()) {
        error = "a sound recipe is a JSON object";
        return false;
    }
    out = Sound{};
    out.rate = static_cast<int>(r.Num(recipe, "rate", 44100, 8000, 96000));
    out.channels = static_cast<int>(r.Num(recipe, "channels", 1, 1, 2));
    out.format = r.Str(recipe, "format", "wav", {"wav", "ogg"});
    out.loop = recipe.value("loop", false);
    const double length = r.Num(recipe, "length", 1, 0.01, 600);
    const double peak = r.Num(recipe, "peak", 0.89, 0.05, 0.97);
    const uint64_t seed = static_cast<uint64_t>(r.Num(recipe, "seed", 1, 0, 1e9));
    if (!r.error.empty()) {
        error = r.error;
        return false;
    }
    std::vector<Layer> layers;
    if (recipe.contains("layers")) {
        if (!recipe["layers"].is_array()) {
            error = "layers is a list";
            return false;
        }
        for (size_t i = 0; i < recipe["layers"].size(); ++i) {
            r.where = "layers/" + std::to_string(i) + ": ";
            Layer l;
            if (!ReadLayer(r, recipe["layers"][i], l)) {
                error = r.error;
                return false;
            }
            layers.push_back(l);
        }
    }
    if (recipe.contains("sequence")) {
        const json& s = recipe["sequence"];
        r.where = "sequence: ";
        const double bpm = r.Num(s, "bpm", 120, 20, 2000);
        std::map<std::string, Layer> voices;
        if (s.contains("voices") && s["voices"].is_object()) {
            for (auto it = s["voices"].begin(); it != s["voices"].end(); ++it) {
                r.where = "sequence/voices/" + it.key() + ": ";
                // The voice is filled in place from the layer defaults. Any start or length it
                // gives is replaced by each note.
                if (!ReadLayer(r, it.value(), voices[it.key()])) {
                    error = r.error;
                    return false;
                }
            }
        }
        if (!s.contains("notes") || !s["notes"].is_array()) {
            error = "sequence needs a list of notes";
            return false;
        }
        for (size_t i = 0; i < s["notes"].size(); ++i) {
            const json& n = s["notes"][i];
            const std::string where = "sequence/notes/" + std::to_string(i) + ": ";
            if (!n.is_array() || n.size() < 4 || !n[0].is_number() || !n[1].is_string() || !n[2].is_number() ||
                !n[3].is_string()) {
                error = where + "a note is [beat, \"C4\", beats, \"voice\", gain]";
                return false;
            }
            auto voice = voices.find(n[3].get<std::string>());
            if (voice == voices.end()) {
                error = where + "no voice \"" + n[3].get<std::string>() + "\"";
                return false;
            }
            // Works on a copy, so one note's pitch and gain do not leak into the next.
            Layer l = voice->second;
            const std::string note = n[1].get<std::string>();
            // A "-" keeps the voice's own frequency, which suits noise voices that have no pitch.
            if (note != "-" && !NoteFrequency(note, l.freq)) {
                error = where + "cannot read the note \"" + note + "\"";
                return false;
            }
            // Keeps the glide's ratio: a voice going from 400 to 200 played at 262 ends at 131.
            if (l.freqEnd > 0 && voice->second.freq > 0) l.freqEnd = l.freq * voice->second.freqEnd / voice->second.freq;
            // Beats count from 0, so beat 3 at 120 bpm starts at 1.5 s.
            l.start = n[0].get<double>() * 60 / bpm;
            l.length = n[2].get<double>() * 60 / bpm;
            if (n.size() >= 5 && n[4].is_number()) l.gain *= n[4].get<double>();
            layers.push_back(l);
        }
    }
    if (layers.empty()) {
        error = "a sound needs layers or a sequence";
        return false;
    }

    const size_t frames = static_cast<size_t>(length * out.rate);
    // A 0.1 s loop fades over 0.025 s; from 0.2 s up the fade is 0.05 s.
    const double fade = out.loop ? std::min(0.05, length / 4) : 0;
    double tail = 0;
    for (const Layer& l : layers) {
        double end = l.start + (l.length < 0 ? length - l.start : l.length);
        // How far the latest layer rings past the end. In a 2 s sound, a note at 1.75 s lasting
        // 0.5 s gives 0.25. The buffers need that room, as RenderLayer stops at their end.
        tail = std::max(tail, end - length);
    }
    const size_t total = frames + static_cast<size_t>((std::max(tail, 0.0) + fade) * out.rate) + 1;
    // Layers that span a loop cross-fade their run-on into its start; shorter ones (notes) wrap.
    std::vector<double> spanMono(total, 0.0), spanPan(total, 0.0), noteMono(total, 0.0), notePan(total, 0.0);
    // Each layer gets its own seed, so two noise layers are not identical. Reordering layers
    // therefore changes their noise.
    uint64_t layerSeed = seed;
    for (const Layer& l : layers) {
        const bool spans = l.length < 0 || (l.start == 0 && l.length >= length);
        double len = l.length < 0 ? length - l.start : l.length;
        if (out.loop && spans) RenderLayer(l, len, fade, out.rate, ++layerSeed, spanMono, spanPan);
        else RenderLayer(l, len, 0, out.rate, ++layerSeed, noteMono, notePan);
    }
    std::vector<double> left(frames), right(frames);
    const size_t fadeFrames = static_cast<size_t>(fade * out.rate);
    for (size_t i = 0; i < frames; ++i) {
        double m = spanMono[i] + noteMono[i], p = spanPan[i] + notePan[i];
        if (out.loop) {
            if (i < fadeFrames) {
                const double w = static_cast<double>(i) / static_cast<double>(fadeFrames);
                // At i = 0 this is wholly the run-on, the sample that follows frames - 1, so the
                // seam is continuous. By fadeFrames it has moved over to the layer's own start.
                m = spanMono[i] * w + spanMono[frames + i] * (1 - w) + noteMono[i];
                p = spanPan[i] * w + spanPan[frames + i] * (1 - w) + notePan[i];
            }
            // Folds note tails back to the start, as often as needed for one longer than the whole
            // loop. Without looping, tails past the end are dropped.
            for (size_t k = i + frames; k < total; k += frames) {
                m += noteMono[k];
                p += notePan[k];
            }
        }
        // Centre gives both sides m; a pan of 1 makes p equal m, so left is 0 and right is 2m.
        left[i] = m - p;
        right[i] = m + p;
    }
    double maxAbs = 0;
    // One peak over both sides gives one scale, which keeps the stereo balance.
    for (size_t i = 0; i < frames; ++i) maxAbs = std::max({maxAbs, std::abs(left[i]), std::abs(right[i])});
    if (maxAbs <= 0) {
        error = "the sound is silent";
        return false;
    }
    const double scale = peak / maxAbs;
    out.samples.resize(frames * static_cast<size_t>(out.channels));
    for (size_t i = 0; i < frames; ++i) {
        if (out.channels == 1) {
            // The average of the sides is m again, so pan has no effect on mono output.
            out.samples[i] = static_cast<float>((left[i] + right[i]) * 0.5 * scale);
        } else {
            out.samples[2 * i] = static_cast<float>(left[i] * scale);
            out.samples[2 * i + 1] = static_cast<float>(right[i] * scale);
        }
    }
    if (out.channels == 1) {
        // Mono peaks are of the mid signal: rescale to the peak exactly.
        float mono_peak = 0;
        for (float s : out.samples) mono_peak = std::max(mono_peak, std::abs(s));
        // Needed when layers are panned: at pan 1 the peak was measured on a side of 2m, so the
        // first scaling leaves mono at half the wanted level.
        for (float& s : out.samples) s = static_cast<float>(s * peak / mono_peak);
    }
    return true;
}

}  // namespace assetgen::sounds
