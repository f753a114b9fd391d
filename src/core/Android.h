#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Thin wrappers named after the Android classes they stand for, over the platform's Android
// bridge. On the desktop the activity is the game's window, Android's UI thread is the main
// thread's queue (work posted now runs on a later frame), a toast is an overlay label and going
// home minimises the window. Binding services (ServiceConnection, Binder) has no user in the game
// and no desktop counterpart, so it is left out.
namespace android {

namespace content {

// An intent as the game builds one: an action and its categories.
struct Intent {
    std::string action;
    std::vector<std::string> categories;
    Intent& addCategory(std::string category) {
        categories.push_back(std::move(category));
        return *this;
    }
};

// A context that can start activities.
class Context {
public:
    explicit Context(std::string reference) : reference(std::move(reference)) {}
    virtual ~Context() = default;
    const std::string& Reference() const { return reference; }
    // Starts the activity for the intent; throws std::runtime_error when nothing handles it.
    void startActivity(const Intent& intent) const;

private:
    std::string reference;
};

}  // namespace content

namespace app {

class Activity : public content::Context {
public:
    using content::Context::Context;
    // The app's current activity, fetched once and cached; a failing fetch throws and caches
    // nothing.
    static const Activity& current();
    // Runs `action` on the UI thread.
    void runOnUiThread(std::function<void()> action) const;
    // Sends the app to the home screen (the launcher intent); failures propagate.
    void exitToHome() const;

    // Tests: fetch the activity again on next use.
    static void ResetForTests();
};

}  // namespace app

namespace widget {

class Toast {
public:
    static constexpr int LENGTH_SHORT = 0;
    static constexpr int LENGTH_LONG = 1;
    // Shows `text` from the UI thread of the current activity for Android's short or long time.
    static void showText(const std::string& text, int duration);
};

}  // namespace widget

}  // namespace android
