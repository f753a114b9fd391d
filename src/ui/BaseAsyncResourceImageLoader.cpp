#include "ui/BaseAsyncResourceImageLoader.h"

#include "engine/resources/Resources.h"
#include "engine/routine/Routine.h"
#include "engine/scene/SceneObject.h"
#include "engine/text/Format.h"

namespace vg {

namespace {
// Loads by path, shared by every loader of the process.
std::map<std::string, std::shared_ptr<engine::ResourceRequest<engine::TextAsset>>>& Requests() {
    static std::map<std::string, std::shared_ptr<engine::ResourceRequest<engine::TextAsset>>> requests;
    return requests;
}
}  // namespace

void BaseAsyncResourceImageLoader::Describe(engine::Fields<BaseAsyncResourceImageLoader>& f) {
    f.Field("OverrideImageName", &BaseAsyncResourceImageLoader::OverrideImageName);
}

void BaseAsyncResourceImageLoader::Start() {
    std::string format = GetResourceFormat();
    if (format.empty()) return;
    path = engine::Format(format, OverrideImageName.empty() ? Owner().Name() : OverrideImageName);
    StartRoutine(Load());
}

engine::Routine BaseAsyncResourceImageLoader::Load() {
    auto& request = Requests()[path];
    if (!request) request = engine::Resources::LoadAsync<engine::TextAsset>(path);
    auto held = request;
    co_await held;
}

std::shared_ptr<const std::vector<uint8_t>> BaseAsyncResourceImageLoader::Bytes() const {
    auto it = Requests().find(path);
    if (path.empty() || it == Requests().end() || !it->second->IsDone() || !it->second->Asset()) return nullptr;
    return std::make_shared<const std::vector<uint8_t>>(it->second->Asset()->Bytes());
}

}  // namespace vg
