#pragma once

#include <functional>
#include <memory>
#include <typeindex>

namespace platform {

// The registry through which the game reaches each outside service. Get<T>() returns the active
// implementation of interface T, making the local one (T::MakeLocal()) on first use; tests and
// tools swap in scripted ones with Set<T>(). Main thread only. The engine's shutdown forgets
// them all, so every test world starts with fresh services.
//
//     platform::Services::Get<platform::AdNetwork>().LoadRewarded(unit);
//     platform::Services::Set<platform::AppStore>(std::make_shared<platform::ScriptedAppStore>());
class Services {
public:
    template <class T>
    static T& Get() {
        return *static_cast<T*>(GetErased(typeid(T), [] { return std::static_pointer_cast<void>(T::MakeLocal()); }).get());
    }
    template <class T>
    static std::shared_ptr<T> Shared() {
        Get<T>();
        return std::static_pointer_cast<T>(GetErased(typeid(T), {}));
    }
    template <class T, class Impl>
    static std::shared_ptr<Impl> Set(std::shared_ptr<Impl> impl) {
        std::shared_ptr<T> asInterface = impl;
        SetErased(typeid(T), std::static_pointer_cast<void>(asInterface));
        return impl;
    }
    template <class T>
    static void Set(std::shared_ptr<T> impl) {
        SetErased(typeid(T), std::static_pointer_cast<void>(impl));
    }
    template <class T>
    static bool Has() {
        return HasErased(typeid(T));
    }
    static void Reset();

private:
    static std::shared_ptr<void> GetErased(std::type_index type, const std::function<std::shared_ptr<void>()>& make);
    static void SetErased(std::type_index type, std::shared_ptr<void> impl);
    static bool HasErased(std::type_index type);
};

}  // namespace platform
