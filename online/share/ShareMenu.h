#pragma once
// A row of site buttons (Facebook, Twitter, mail) that starts the share flow for one post.
// Main thread only.

#include <string>

#include "engine/Geometry.h"
#include "engine/Node.h"

namespace TovoSocial {
class Facebook;
class Mail;
class SiteConfig;
class Twitter;
}  // namespace TovoSocial

namespace vq {

class MMenu;
class ParentalLock;
class TovoShare;

class ShareMenu : public engine::Node {
public:
    // Item tags.
    enum Tag : int { kFacebookTag = 1, kTwitterTag = 2, kMailTag = 5 };
    // The share settings key of the Facebook application id.
    static constexpr const char* kFacebookAppIdKey = "facebook_app_id";

    // The menu with its three site buttons; `text` is kept and not read. Autoreleased; null when
    // the node cannot be set up (a missing picture leaves its item empty, logged).
    static ShareMenu* create(const std::string& text);
    ~ShareMenu() override;

    MMenu* getMenu() const { return _menu; }
    void setImagePath(const std::string& path, bool flag);
    void setTitle(const std::string& title);
    void setText(const std::string& text);
    void setTouchEnabled(bool enabled);
    void setMenuEnabled(bool enabled);
    // Does nothing.
    void setTouchPriority(int priority);
    // The point unchanged.
    engine::Vec2 scaled(const engine::Vec2& point) const { return point; }

    // Click sound, then shares on the site of the sender's tag (1 Facebook, 2 Twitter, 5 mail)
    // through the parental gate; another tag starts nothing.
    void shareContent(engine::Ref* sender);
    // Opens the parental gate first; `shareParentalLock` runs `shareContent` when it is passed.
    void shareClicked(engine::Ref* sender);
    void shareParentalLock(bool passed, engine::Ref* sender);

    TovoShare* getShare() const { return _share; }
    TovoSocial::SiteConfig* siteForTag(int tag) const;
    const std::string& getCreationText() const { return _text; }

protected:
    ShareMenu() = default;
    bool init(const std::string& text);

private:
    MMenu* _menu = nullptr;  // child
    TovoShare* _share = nullptr;  // owned
    TovoSocial::Facebook* _facebook = nullptr;  // owned
    TovoSocial::Twitter* _twitter = nullptr;  // owned
    TovoSocial::Mail* _mail = nullptr;  // owned
    ParentalLock* _parentalLock = nullptr;  // while open
    std::string _text;
};

}  // namespace vq
