/*
 * Builds a row of picture buttons and passes the pressed one on, as the site to share on, to a
 * single post object. Each button carries a tag; a press runs shareContent, which turns the tag
 * into one of the site objects the menu owns and gives it to the post, and the post then opens its
 * own parental gate. The setters write to that same post, so what they set applies whichever
 * button is pressed.
 */
#include "share/ShareMenu.h"

#include "MMenu.h"
#include "ParentalLock.h"
#include "SoundsController.h"
#include "engine/Log.h"
#include "share/ShareSettings.h"
#include "share/TovoShare.h"

namespace vq {

namespace {

const char* const kTag = "ShareMenu";
const std::string kFolder = "images/share/menu/";

}  // namespace

ShareMenu* ShareMenu::create(const std::string& text) {
    auto* menu = new ShareMenu();
    if (!menu->init(text)) {
        delete menu;
        return nullptr;
    }
    menu->autorelease();
    return menu;
}

ShareMenu::~ShareMenu() {
    // Null when init stopped at the node's own set-up. The sites are deleted only after this
    // block, because the post keeps a bare pointer to one of them.
    if (_share) {
        _share->clearSite();  // the post may outlive the menu while its dialog is open
        _share->release();
    }
    delete _facebook;
    delete _twitter;
    delete _mail;
}

bool ShareMenu::init(const std::string& text) {
    if (!engine::Node::init()) return false;
    _text = text;
    _share = TovoShare::create();
    _facebook = new TovoSocial::Facebook(ShareSettings::get(kFacebookAppIdKey));
    _twitter = new TovoSocial::Twitter();
    _mail = new TovoSocial::Mail();
    auto handler = [this](engine::Ref* sender) { shareContent(sender); };
    auto item = [&](const char* name, int tag) {
        MenuItemImage* made =
            MenuItemImage::create(kFolder + name + ".png", kFolder + name + "_hover.png", handler);
        // A button that fails costs only itself: null goes back, and the position and list steps
        // below skip it.
        if (!made) {
            engine::logPrint(engine::LOG_WARN, kTag, "share item %s could not be made", name);
            return made;
        }
        made->setTag(tag);
        return made;
    };
    MenuItemImage* facebook = item("facebook", kFacebookTag);
    MenuItemImage* twitter = item("twitter", kTwitterTag);
    MenuItemImage* mail = item("mail", kMailTag);
    if (facebook) facebook->setPosition(engine::Vec2(0, 0));
    if (twitter) twitter->setPosition(engine::Vec2(54, 0));
    // Mail is placed from Twitter's width: a button 50 wide puts it at 54 + 50 = 104, and without
    // a Twitter button it moves into that place at 54.
    if (mail) mail->setPosition(engine::Vec2(54 + (twitter ? twitter->getContentSize().width : 0), 0));
    std::vector<engine::MenuItem*> items;
    for (MenuItemImage* made : {facebook, twitter, mail})
        if (made) items.push_back(made);
    _menu = MMenu::createWithArray(items);
    if (!_menu) return false;
    _menu->setPosition(engine::Vec2(0, 0));
    addChild(_menu);
    return true;
}

void ShareMenu::setImagePath(const std::string& path, bool flag) { _share->addImage(path, flag); }
void ShareMenu::setTitle(const std::string& title) { _share->setTitle(title); }
void ShareMenu::setText(const std::string& text) { _share->setText(text); }
void ShareMenu::setTouchEnabled(bool enabled) { _menu->setTouchEnabled(enabled); }
void ShareMenu::setMenuEnabled(bool enabled) { _menu->setEnabled(enabled); }
void ShareMenu::setTouchPriority(int) {}

TovoSocial::SiteConfig* ShareMenu::siteForTag(int tag) const {
    switch (tag) {
    case kFacebookTag:
        return _facebook;
    case kTwitterTag:
        return _twitter;
    case kMailTag:
        return _mail;
    default:
        return nullptr;
    }
}

void ShareMenu::shareContent(engine::Ref* sender) {
    SoundsController::shared()->playEffect("vqsounds/click.mp3", nullptr, 128, false);
    auto* node = dynamic_cast<engine::Node*>(sender);
    TovoSocial::SiteConfig* site = node ? siteForTag(node->getTag()) : nullptr;
    if (!site) {
        // A null sender, or one that is not a node, is logged as tag -1.
        engine::logPrint(engine::LOG_WARN, kTag, "no share site for tag %d", node ? node->getTag() : -1);
        return;
    }
    _share->sharePost(site);
}

void ShareMenu::shareClicked(engine::Ref* sender) {
    // A second click while the gate is open is ignored, so the retains below are made once per
    // gate.
    if (_parentalLock) return;
    // The menu and the sender stay alive until the gate answers or goes unanswered.
    retain();
    if (sender) sender->retain();
    // Shared by both gate callbacks: once one of them has run the clean-up, the other does
    // nothing.
    auto answered = std::make_shared<bool>(false);
    auto done = [this, sender, answered] {
        *answered = true;
        _parentalLock = nullptr;
        if (sender) sender->release();
        // Comes last because it may destroy the menu; no member may be touched after it.
        release();
    };
    ParentalLock* gate = ParentalLock::create(
        [this, sender, answered, done](bool passed) {
            if (*answered) return;
            // Runs before the clean-up, while the menu and the sender are still held.
            shareParentalLock(passed, sender);
            done();
        },
        ParentalLock::SectionShare);
    if (!gate) {
        engine::logPrint(engine::LOG_ERROR, kTag, "parental gate could not be made; nothing is shared");
        done();
        return;
    }
    gate->setDroppedCallback([answered, done] {
        if (!*answered) done();
    });
    _parentalLock = gate;
    gate->open();
}

void ShareMenu::shareParentalLock(bool passed, engine::Ref* sender) {
    if (passed) shareContent(sender);
}

}  // namespace vq
