#include <gtest/gtest.h>

#include "core/Global.h"
#include "core/Splash.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SceneObject.h"
#include "engine/testing/TestWorld.h"

TEST(Startup, Debug) {
    engine::testing::World world;
    engine::SceneManager::LoadScene(0);
    for (int i = 0; i < 400; ++i) {
        world.Step();
        auto* o = engine::SceneObject::FindByName("Splash");
        auto* s = o ? o->GetComponent<vg::Splash>() : nullptr;
        auto* a = engine::SceneManager::GetActiveScene();
        printf("%d: step %d target %.2f fill %.2f anim %d scene %s\n", i, s ? s->Step() : -9, s ? s->FillTarget() : 0,
               s ? s->Fill() : 0, s ? s->AnimationComplete() : 0, a ? a->Name().c_str() : "-");
    }
}
