/*
 * Steps through a folder's clips on one AudioSource, driven by Update. Next starts a clip; Update
 * waits for it to end or reach its time limit, stops it, waits out the gap and calls Next again.
 * When no clip is left, Next marks the test done and may ask the engine to quit.
 */
#include "engine/audio/SoundTest.h"

#include <cstdio>

#include "engine/app/Engine.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/scene/SceneObject.h"
#include "engine/time/Time.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(SoundTest, "SoundTest");

void SoundTest::Describe(Fields<SoundTest>& f) {
    f.Field("folder", &SoundTest::folder);
    f.Field("gap", &SoundTest::gap);
    f.Field("loopSeconds", &SoundTest::loopSeconds);
    f.Field("quitWhenDone", &SoundTest::quitWhenDone);
}

void SoundTest::Start() {
    clips = Resources::LoadAll<AudioClip>(folder);
    if (!GetComponent<AudioSource>()) Owner().AddComponent<AudioSource>();
    Next();
}

void SoundTest::Next() {
    AudioSource* source = GetComponent<AudioSource>();
    if (next >= clips.size() || !source) {
        done = true;
        LogInfo("sound test: " + std::to_string(played.size()) + " clips played");
        if (quitWhenDone) Engine::RequestQuit();
        return;
    }
    const auto& clip = clips[next++];
    const std::string& n = clip->Name();
    looping = clip->LoopHint();
    std::printf("sound test: %s (%.2f s%s)\n", n.c_str(), clip->Length(), looping ? ", looping" : "");
    std::fflush(stdout);
    played.push_back(n);
    source->clip = clip;
    source->loop = looping;
    source->Play();
    waitingForEnd = true;
    // One second of grace: a 1.5 s clip may take 2.5 s, while a looping one is cut after
    // loopSeconds.
    waitUntil = Time::unscaledTime + (looping ? loopSeconds : clip->Length() + 1.0);
}

void SoundTest::Update() {
    if (done) return;
    AudioSource* source = GetComponent<AudioSource>();
    if (waitingForEnd) {
        // A one-shot ends by itself (the time limit guards against a missing audio system).
        if (source && source->IsPlaying() && Time::unscaledTime < waitUntil) return;
        if (source) source->Stop();
        waitingForEnd = false;
        // The same field now times the gap, with waitingForEnd telling the two uses apart.
        waitUntil = Time::unscaledTime + gap;
        return;
    }
    if (Time::unscaledTime >= waitUntil) Next();
}

}  // namespace engine
