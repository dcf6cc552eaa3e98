/*
 * Forwards the sharing calls to whichever backend is current, looked up anew on each call, so a
 * replacement takes effect from the next call on. With none set, the built-in desktop backend logs
 * the call and answers a share with an error through the scheduler. The Instagram manager stands
 * apart from the backends and answers directly.
 */
#include "share/SocialShareSDK.h"

#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/SceneRunner.h"

namespace vq {

namespace {

const char* const kTag = "SocialShareSDK";

// No share sheet: every share fails with {"error_code": -1, "error_msg": kUnavailable}, reported
// in the next frame as a real SDK would report later.
class DesktopBackend : public SocialShareSDK::Backend {
public:
    void open(const std::string&, bool flag) override {
        engine::logPrint(engine::LOG_DEBUG, kTag, "open(%s)", flag ? "true" : "false");  // the key is not logged
    }
    void setPlatformConfig(int platform, engine::Dictionary*) override {
        engine::logPrint(engine::LOG_DEBUG, kTag, "setPlatformConfig(%d)", platform);  // nor the secrets
    }
    void share(int platform, engine::Dictionary*, const SocialShareSDK::ResultCallback& callback) override {
        engine::logPrint(engine::LOG_INFO, kTag, "share(%d): %s", platform, SocialShareSDK::kUnavailable);
        if (!callback) return;
        engine::Scheduler* scheduler = engine::SceneRunner::getInstance()->getScheduler();
        if (!scheduler) return;
        // Gives each pending share its own key, so two made in the same frame are scheduled as
        // "share1" and "share2" and both get their answer.
        static int serial = 0;
        scheduler->scheduleOnce(
            [platform, callback](float) {
                // Held for the length of the callback only; a receiver that needs the error later
                // must copy or retain it.
                engine::RefPtr<engine::Dictionary> error(engine::Dictionary::create());
                error->setObject(engine::Integer::create(-1), "error_code");
                error->setObject(engine::String::create(SocialShareSDK::kUnavailable), "error_msg");
                callback(SocialShareSDK::kFailure, platform, nullptr, error.get());
            },
            this, 0, "share" + std::to_string(++serial));
    }
};

// Returns a reference to the static pointer, so setBackend can assign through it.
SocialShareSDK::Backend*& current() {
    static SocialShareSDK::Backend* backend = nullptr;
    return backend;
}

SocialShareSDK::Backend* backend() {
    SocialShareSDK::Backend* b = current();
    return b ? b : SocialShareSDK::desktopBackend();
}

}  // namespace

SocialShareSDK::Backend* SocialShareSDK::desktopBackend() {
    // Static, so it is still there as the scheduler's target when a delayed answer comes due.
    static DesktopBackend instance;
    return &instance;
}

void SocialShareSDK::setBackend(Backend* b) { current() = b; }

void SocialShareSDK::open(const std::string& appKey, bool flag) { backend()->open(appKey, flag); }

void SocialShareSDK::setPlatformConfig(int platform, engine::Dictionary* config) {
    backend()->setPlatformConfig(platform, config);
}

void SocialShareSDK::share(int platform, engine::Dictionary* content, const ResultCallback& callback) {
    backend()->share(platform, content, callback);
}

InstagramShareManager* InstagramShareManager::shared() {
    static InstagramShareManager* instance = new InstagramShareManager();
    return instance;
}

void InstagramShareManager::shareImgFromPathToInstagram(const std::string& name, const std::function<void(bool)>& done) {
    engine::logPrint(engine::LOG_INFO, "InstagramShareManager", "no Instagram app: %s not shared", name.c_str());
    // Runs before this method returns, unlike the answer of a desktop share, so the caller must be
    // ready for it by then.
    if (done) done(false);
}

}  // namespace vq
