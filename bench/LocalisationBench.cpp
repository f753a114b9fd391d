// Text lookups and formats in a non-English language (one or two map searches each), and the
// line breaking of a Thai paragraph through ICU. Goals: a lookup well under a microsecond; a
// paragraph's breaks well under 50 microseconds.
#include <benchmark/benchmark.h>

#include "core/Global.h"
#include "core/Translation.h"
#include "engine/testing/TestWorld.h"
#include "engine/text/LineBreak.h"
#include "engine/text/Utf8.h"

namespace {

struct German {
    engine::testing::World world;
    German() {
        world.Create("Global").AddComponent<vg::Global>();
        vg::Translation::ResetForTests();
        vg::Translation::systemLanguage = [] { return 15; };  // German
        vg::Translation::instance();
    }
    ~German() { vg::Translation::ResetForTests(); }
};

void Get(benchmark::State& state) {
    German german;
    const char* keys[] = {"popup.okay", "startscreen.play", "statsticker.treesHitTotal", "no.such.key"};
    size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(vg::Translation::Get(keys[i++ & 3]));
}
BENCHMARK(Get);

void Format(benchmark::State& state) {
    German german;
    for (auto _ : state) benchmark::DoNotOptimize(vg::Translation::Format("common.version", "1.0.0"));
}
BENCHMARK(Format);

void ThaiLineBreaks(benchmark::State& state) {
    std::u32string text = engine::utf8::ToCodePoints(
        "ขับรถลงเนินไปเรื่อยๆ แล้วหลบรถคันอื่นให้ได้ ทุกครั้งที่ชน คนขับจะกระเด็นออกไป เก็บเหรียญให้ได้มากที่สุด");
    for (auto _ : state) benchmark::DoNotOptimize(engine::LineBreakOpportunities(text));
}
BENCHMARK(ThaiLineBreaks);

}  // namespace

BENCHMARK_MAIN();
