#pragma once
// Sharing a post (title, text, an image or a video) on a site: the site descriptions, the
// platform's share bridge and the share object that runs one post through the parental gate and
// the agreement dialog. Main thread only.

#include <functional>
#include <string>

#include "engine/Ref.h"

namespace engine {
class Dictionary;
}

namespace vq {
class ParentalLock;
}

namespace TovoSocial {

// Site types as the post routine knows them.
enum SiteType : int { kFacebook = 0, kMail = 1, kTwitter = 2, kWeChat = 3 };

// A share site.
class SiteConfig {
public:
    virtual ~SiteConfig() = default;
    virtual int getSiteType() const = 0;
};

class Facebook : public SiteConfig {
public:
    explicit Facebook(std::string appId = std::string()) : _appId(std::move(appId)) {}
    int getSiteType() const override { return kFacebook; }
    const std::string& getAppId() const { return _appId; }
    void setAppId(const std::string& appId) { _appId = appId; }

private:
    std::string _appId;
};

class Mail : public SiteConfig {
public:
    int getSiteType() const override { return kMail; }
};

class Twitter : public SiteConfig {
public:
    int getSiteType() const override { return kTwitter; }
};

// The platform's share operations. This platform has no share sheet: each operation only logs
// one line "ShareBridge.<operation>(<arguments>)" (debug level) and posts nothing.
class ShareBridge {
public:
    static void sendRegularFacebookPost(const std::string& appId, const std::string& title, const std::string& text,
                                        const std::string& imagePath, bool flag);
    static void sendVideoFacebookPost(const std::string& appId, const std::string& title, const std::string& text,
                                      const std::string& videoPath, bool flag);
    static void sendMail(const std::string& title, const std::string& text, const std::string& imagePath,
                         const std::string& videoPath, bool flag);
    static void sendRegularTwitterPost(const std::string& title, const std::string& text, const std::string& imagePath,
                                       bool flag);
    static void sendVideoTwitterPost(const std::string& title, const std::string& text, const std::string& videoPath,
                                     bool flag);
    static void sendImageWechatPost(const std::string& title, const std::string& imagePath, bool flag);
    static void sendVideoWechatPost(const std::string& title, const std::string& videoPath, bool flag);
    // Never answers on this platform.
    static void isFBGranted(const std::string& appId, const std::function<void(bool)>& result);
};

}  // namespace TovoSocial

namespace vq {

// One post: what to share and on which site. Reference-counted: `create` hands out one reference
// that the owner releases. While its parental gate or its agreement dialog is open the share
// object keeps itself alive.
class TovoShare : public engine::Ref {
public:
    // A new share object with one reference owned by the caller (not autoreleased).
    static TovoShare* create();
    ~TovoShare() override;

    void addImage(const std::string& path, bool flag);
    void addVideo(const std::string& path, bool flag);
    void setText(const std::string& text) { _text = text; }
    void setTitle(const std::string& title) { _title = title; }
    // Does nothing.
    void addContent(engine::Dictionary* content);

    // Stores the site (not owned; it must outlive the post) and opens the parental gate (share
    // section); the gate's answer goes to `shareParentalLock`. Null site: logged, nothing opens.
    void sharePost(TovoSocial::SiteConfig* site);
    // Stores the site and asks for agreement at once.
    void sharePostWithouthParentalLock(TovoSocial::SiteConfig* site);
    // Passed: opens the agreement dialog whose answer goes to `sharePostCallback`.
    void shareParentalLock(bool passed);
    // Agreed: posts to the stored site through the share bridge (see the table in the .cpp).
    void sharePostCallback(bool agreed);

    const std::string& getImagePath() const { return _imagePath; }
    bool getImageFlag() const { return _imageFlag; }
    const std::string& getVideoPath() const { return _videoPath; }
    bool getVideoFlag() const { return _videoFlag; }
    const std::string& getTitle() const { return _title; }
    const std::string& getText() const { return _text; }
    TovoSocial::SiteConfig* getSite() const { return _site; }
    // Forgets the site (its owner is going); a later agreement then posts nothing.
    void clearSite() { _site = nullptr; }
    // The gate open for this post, or null.
    ParentalLock* getParentalLock() const { return _parentalLock; }

protected:
    TovoShare() = default;

private:
    void post();

    std::string _imagePath;
    bool _imageFlag = false;
    std::string _videoPath;
    bool _videoFlag = false;
    std::string _title;
    std::string _text;
    TovoSocial::SiteConfig* _site = nullptr;  // not owned
    ParentalLock* _parentalLock = nullptr;    // while open; the gate is owned by the scene
};

}  // namespace vq
