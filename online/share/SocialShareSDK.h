#pragma once
// The social-sharing SDK as the share button uses it: open, per-platform configuration, share
// content with a result callback. The calls go to a replaceable backend; the built-in one is the
// desktop's, which has no share sheet and answers every share with a failure in the next frame.
// Also the Instagram share manager, which cannot share on this platform. Main thread only.

#include <functional>
#include <string>

namespace engine {
class Dictionary;
}

namespace vq {

class SocialShareSDK {
public:
    // Response states of a share.
    enum State : int { kSuccess = 1, kFailure = 2, kCancelled = 3 };
    // Platform numbers.
    enum Platform : int { kFacebook = 10, kTwitter = 11, kMail = 18, kPinterest = 30 };
    // (state, platform, user info, error); the dictionaries may be null and are valid only
    // during the call.
    using ResultCallback = std::function<void(int, int, engine::Dictionary*, engine::Dictionary*)>;

    class Backend {
    public:
        virtual ~Backend() = default;
        virtual void open(const std::string& appKey, bool flag) = 0;
        virtual void setPlatformConfig(int platform, engine::Dictionary* config) = 0;
        // Must answer through `callback` on the main thread, at most once.
        virtual void share(int platform, engine::Dictionary* content, const ResultCallback& callback) = 0;
    };

    static void open(const std::string& appKey, bool flag);
    static void setPlatformConfig(int platform, engine::Dictionary* config);
    static void share(int platform, engine::Dictionary* content, const ResultCallback& callback);

    // Replaces the backend (not owned; null restores the desktop one).
    static void setBackend(Backend* backend);
    static Backend* desktopBackend();
    // The desktop's failure text.
    static constexpr const char* kUnavailable = "Sharing is not available on this device";
};

class InstagramShareManager {
public:
    static InstagramShareManager* shared();
    // Shares the picture `name`; `done` gets false at once on this platform (no Instagram app).
    void shareImgFromPathToInstagram(const std::string& name, const std::function<void(bool)>& done);

private:
    InstagramShareManager() = default;
};

}  // namespace vq
