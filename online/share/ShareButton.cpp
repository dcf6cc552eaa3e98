/*
 * Builds a round button whose petals scale out from behind a centre toggle, and turns a tap on a
 * petal into a share on that petal's site. A row of one static table gives a petal its picture,
 * place, site name, SDK platform and text key, and the tag on the menu item leads a tap back to
 * its row. A share locks the petals, gathers keys, text and image from the settings, and hands
 * them to the SDK; Instagram goes through its own manager instead. The SDK answers through a
 * static function, so `selfPointer` must name the sharing button before the share starts. Whoever
 * handles the answer unlocks the petals again, sometimes only after an alert is dismissed.
 */
#include "share/ShareButton.h"

#include "AlertDialog2.h"
#include "MMenu.h"
#include "NativeManager.h"
#include "SoundsController.h"
#include "VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/LegacyObjects.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "share/ShareSettings.h"
#include "share/SocialShareSDK.h"

namespace vq {

namespace {

const char* const kTag = "ShareButton";
const char* const kClick = "vqsounds/click.mp3";

// One row of the flower. Positions are offsets from the button's centre, before the phone
// enlargement in `init`.
struct Petal {
    int tag;
    const char* picture;
    float x, y;  // times f
    float rotation;
    const char* site;
    int platform;  // 0: none
    const char* textKey;  // settings key of the promotional text
};

// The petals lie on a circle of about 60 units, some 72 degrees apart, and turn to point outwards:
// mail at (57, 19) is 60.1 units out with rotation 72, clockwise from the top. Instagram has
// platform 0 and no text key because `shareContent` handles it before either is read.
const Petal kPetals[] = {
    {ShareButton::kFacebookTag, "facebook.png", 0, 60, 0, "FACEBOOK", SocialShareSDK::kFacebook, "facebook_text"},
    {ShareButton::kTwitterTag, "twitter.png", -36, -48, -143, "TWITTER", SocialShareSDK::kTwitter, "twitter_text"},
    {ShareButton::kPinterestTag, "pinterest.png", -57, 19, -72, "PINTEREST", SocialShareSDK::kPinterest,
     "pinterest_text"},
    {ShareButton::kInstagramTag, "instagram.png", 36, -48, 143, "INSTAGRAM", 0, ""},
    {ShareButton::kMailTag, "mail.png", 57, 19, 72, "EMAIL", SocialShareSDK::kMail, "mail_text"},
};

// Linear search by tag. The result points into the static table, so it stays valid; a tag without
// a row, such as the -1 of the centre pictures, gives null.
const Petal* petalFor(int tag) {
    for (const Petal& petal : kPetals)
        if (petal.tag == tag) return &petal;
    return nullptr;
}

// The second analytics service does nothing here; the debug line shows what it was given.
void logFlurry(const std::string& event, const std::string& key, const std::string& value) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "analytics: %s %s=%s", event.c_str(), key.c_str(), value.c_str());
    FlurryAnalytics::logEvent(event, key, value, false);
}

void playClick() { SoundsController::shared()->playEffect(kClick, nullptr, 128, false); }

// The path ends in a slash so that picture names can be appended directly. The phone test here
// matches the one that picks the position factor in `init`, which keeps pictures and layout in
// step.
std::string folder() {
    return NativeManager::shared()->isPhone() ? "images/share/phone/" : "images/share/";
}

// A picture item showing `file` in all three states.
engine::MenuItem* pictureItem(const std::string& file) {
    engine::Sprite* normal = engine::Sprite::createOrEmpty(file);
    engine::Sprite* pressed = engine::Sprite::createOrEmpty(file);
    engine::Sprite* disabled = engine::Sprite::createOrEmpty(file);
    // One missing sprite gives up the whole item; `init` then logs the name and builds the toggle
    // from what is left.
    if (!normal || !pressed || !disabled) return nullptr;
    MenuItemSprite* item = MenuItemSprite::create(normal, pressed, disabled);
    if (item) item->setTag(-1);
    return item;
}

}  // namespace

ShareButton* ShareButton::selfPointer = nullptr;

ShareButton* ShareButton::create() {
    auto* button = new ShareButton();
    // `init` can fail halfway. The object is not yet autoreleased at that point, so it is deleted
    // directly, and the destructor copes because its pointers start as null.
    if (!button->init()) {
        delete button;
        return nullptr;
    }
    button->autorelease();
    return button;
}

ShareButton::~ShareButton() {
    // The comparison matters when several buttons exist: a later share may have made another
    // button the receiver, and that one must stay registered.
    if (selfPointer == this) selfPointer = nullptr;
    if (_content) _content->release();
    if (_screenshot) _screenshot->release();
}

bool ShareButton::init() {
    if (!engine::Node::init()) return false;
    SocialShareSDK::open(ShareSettings::get("share_app_key"), false);
    const std::string base = folder();
    // Spreads the petals on a phone: the mail petal moves from (57, 19) to about (70.7, 23.6).
    // Only positions are multiplied, not the pictures.
    const float f = NativeManager::shared()->isPhone() ? 1.24f : 1.0f;
    std::vector<engine::MenuItem*> petals;
    for (const Petal& petal : kPetals) {
        const std::string file = base + petal.picture;
        MenuItemImage* item =
            MenuItemImage::create(file, file, [this](engine::Ref* sender) { shareContent(sender); });
        if (!item) {
            engine::logPrint(engine::LOG_WARN, kTag, "petal %s could not be made", file.c_str());
            // A petal that cannot be made is left out and the flower works with the others;
            // `getPetal` then finds nothing for its tag.
            continue;
        }
        item->setTag(petal.tag);
        item->setPosition(engine::Vec2(petal.x * f, petal.y * f));
        item->setRotation(petal.rotation);
        petals.push_back(item);
    }
    _petalMenu = MMenu::createWithArray(petals);
    if (!_petalMenu) return false;
    _petalMenu->setPosition(engine::Vec2(0, 0));
    // An empty size at position (0, 0) keeps the scaling centred on the button's own origin, so
    // the petals move straight in and out.
    _petalMenu->setContentSize(engine::Size::ZERO);
    // The closed state is only a smaller scale, so the petals stay in place as children: 60 units
    // out becomes 33. They are not hidden, which is why `shareContent` has to test `_open` itself.
    _petalMenu->setScale(kClosedScale);
    addChild(_petalMenu);

    std::vector<engine::MenuItem*> faces;
    for (const char* name : {"share.png", "face.png"}) {
        if (engine::MenuItem* face = pictureItem(base + name)) faces.push_back(face);
        else engine::logPrint(engine::LOG_WARN, kTag, "centre picture %s%s could not be made", base.c_str(), name);
    }
    // The toggle holds the two centre pictures in this order. Unlike a failed petal, a failed
    // toggle or menu makes `init` fail, since `toggleState` uses both without a null test.
    _center = MenuItemToggle::createWithTarget([this](engine::Ref* sender) { toggleState(sender); }, faces);
    if (!_center) return false;
    _centerMenu = MMenu::createWithArray({_center});
    if (!_centerMenu) return false;
    _centerMenu->setPosition(engine::Vec2(0, 0));
    addChild(_centerMenu);
    return true;
}

engine::Node* ShareButton::getPetal(int tag) const { return _petalMenu ? _petalMenu->getChildByTag(tag) : nullptr; }

void ShareButton::toggleState(engine::Ref*) {
    // A running action on the petal menu means that the last scaling has not ended. Starting
    // another would leave two actions driving the same scale.
    if (_petalMenu->getNumberOfRunningActions() > 0) return;
    playClick();
    // Only the centre is locked during the scaling; the sequence below unlocks it.
    _center->setEnabled(false);
    if (_open) {
        logFlurry("SHARING FLOWER open", "location", "FLOWER TITLE SCREEN");
        _petalMenu->runAction(engine::ScaleTo::create(kToggleSeconds, kClosedScale));
        // The flag changes at once, not when the scaling ends: petals stop answering as soon as
        // closing begins, and answer already while opening.
        _open = false;
    } else {
        logFlurry("SHARING FLOWER closed", "location", "FLOWER TITLE SCREEN");
        _petalMenu->runAction(engine::ScaleTo::create(kToggleSeconds, 1.0f));
        _open = true;
    }
    // Runs on the button rather than on the petal menu, so it does not count in the running-action
    // test above. Its delay equals the scaling time, so the centre comes back when the petals come
    // to rest.
    runAction(engine::Sequence::create(engine::DelayTime::create(kToggleSeconds),
                                       CallFunc::create([this] { enableCenter(); }), nullptr));
}

void ShareButton::enableCenter() { _center->setEnabled(true); }

void ShareButton::setPetalsEnabled(bool enabled) { _petalMenu->setEnabled(enabled); }

void ShareButton::setTouchEnabled(bool enabled) {
    _petalMenu->setTouchEnabled(enabled);
    _centerMenu->setTouchEnabled(enabled);
}

void ShareButton::setTouchMode(engine::Layer::TouchMode mode) {
    _petalMenu->setTouchMode(mode);
    _centerMenu->setTouchMode(mode);
}

void ShareButton::setTouchPriority(int) {}

void ShareButton::setContent(engine::Dictionary* content) {
    // The new object is retained before the old one is released, so passing the content already
    // held does not destroy it on the way. Null just drops the old one.
    if (content) content->retain();
    if (_content) _content->release();
    _content = content;
}

void ShareButton::setScreenshotNode(engine::Node* node) {
    if (node) node->retain();
    if (_screenshot) _screenshot->release();
    _screenshot = node;
}

void ShareButton::showAlert(const std::string& message, bool enablesPetals) {
    Translator::Result text;
    text.text = message;
    AlertDialog2::ResultCallback answered;
    if (enablesPetals) {
        // The answer can come after the button has gone, so the callback captures nothing and goes
        // through `selfPointer`, which the destructor clears.
        answered = [](bool) {
            // Any answer (OK or back) lets the petals work again.
            if (selfPointer) selfPointer->setPetalsEnabled(true);
        };
    }
    AlertDialog2* alert = AlertDialog2::create(engine::SceneRunner::getInstance()->getRunningScene(), answered,
                                               Translator::Result(), text);
    if (!alert) {
        engine::logPrint(engine::LOG_ERROR, kTag, "alert could not be made");
        // Without an alert no answer will ever come, so the petals are enabled here instead of
        // staying locked.
        if (enablesPetals && selfPointer) selfPointer->setPetalsEnabled(true);
        return;
    }
    alert->showOKButton(engine::Color3B(0, 167, 181));
    alert->show(false);
}

void ShareButton::shareContent(engine::Ref* sender) {
    if (!_open) return;
    playClick();
    // Locks the petals before anything is sent, so a second tap cannot start another share while
    // this one waits for its answer.
    setPetalsEnabled(false);
    auto* node = dynamic_cast<engine::Node*>(sender);
    const Petal* petal = node ? petalFor(node->getTag()) : nullptr;
    if (!petal) {
        engine::logPrint(engine::LOG_WARN, kTag, "no share site for this petal");
        return;
    }
    if (petal->tag == kInstagramTag) {
        // The manager answers with a flag of its own, so neither `selfPointer` nor the SDK's
        // result function takes part. The alert passes false because the petals are enabled right
        // after it.
        InstagramShareManager::shared()->shareImgFromPathToInstagram("instagram", [this](bool shared) {
            if (!shared) showAlert(kInstagramMessage, false);
            setPetalsEnabled(true);
        });
        return;
    }
    logFlurry("PETAL click", "PETAL click", petal->site);

    engine::RefPtr<engine::Dictionary> config(engine::Dictionary::create());
    // Copies one settings value into the platform configuration under the name given first.
    auto setting = [&](const char* key, const char* settingKey) {
        config->setObject(engine::String::create(ShareSettings::get(settingKey)), key);
    };
    const std::string base = ShareSettings::get("image_base_link");
    std::string image;
    switch (petal->tag) {
    case kFacebookTag:
        setting("api_key", "facebook_api_key");
        setting("app_secret", "facebook_app_secret");
        image = base + "faceboook.png";
        break;
    case kTwitterTag:
        setting("consumer_key", "twitter_consumer_key");
        setting("consumer_secret", "twitter_consumer_secret");
        setting("redirect_uri", "twitter_redirect_uri");
        // This setting is a whole link, while the other sites append a file name to the common
        // base.
        image = ShareSettings::get("twitter_image_link");
        break;
    case kPinterestTag:
        setting("client_id", "pinterest_client_id");
        image = base + "pinterest.png";
        break;
    default:  // mail
        image = base + "mail.png";
        break;
    }
    // The same text serves as both content and description of the post.
    const std::string text = ShareSettings::get(petal->textKey);
    engine::Dictionary* content = engine::Dictionary::create();
    content->setObject(engine::String::create(text), "content");
    content->setObject(engine::String::create(image), "image");
    content->setObject(engine::String::create(ShareSettings::get("post_title")), "title");
    content->setObject(engine::String::create(text), "description");
    content->setObject(engine::Integer::create(2), "type");
    // The dictionary was made without an owner; retaining it here keeps it alive for as long as
    // the share needs it.
    setContent(content);

    SocialShareSDK::setPlatformConfig(petal->platform, config.get());
    // Set before the share begins, so that an answer arriving during the call already finds its
    // button.
    selfPointer = this;
    SocialShareSDK::share(petal->platform, _content, &ShareButton::shareResultHandler);
    if (NativeManager::shared()->isPhone()) {
        runAction(engine::Sequence::create(engine::DelayTime::create(kShareCloseDelay),
                                           CallFunc::create([] { NativeManager::shared()->showShareClose(); }),
                                           nullptr));
    }
}

void ShareButton::shareResultHandler(int state, int platform, engine::Dictionary*, engine::Dictionary* error) {
    // Done for any state and before the switch, so the close button does not outlast the share.
    NativeManager::shared()->hideShareClose();
    switch (state) {
    case SocialShareSDK::kSuccess:
        showAlert(kThanksMessage, true);
        break;
    case SocialShareSDK::kFailure: {
        engine::logPrint(engine::LOG_INFO, kTag, "share fail!");
        if (error) {
            for (const auto& element : *error) {
                engine::logPrint(engine::LOG_INFO, kTag, "key = %s", element.key.c_str());
                // Kept outside the branches because the mail case below needs it too; an
                // `error_msg` that is not a string gives an alert with empty text.
                const auto* text = dynamic_cast<const engine::String*>(element.object);
                if (text) {
                    engine::logPrint(engine::LOG_INFO, kTag, "value = %s", text->getString().c_str());
                } else if (auto* number = dynamic_cast<const engine::Integer*>(element.object)) {
                    engine::logPrint(engine::LOG_INFO, kTag, "value = %i", number->getValue());
                } else {
                    engine::logPrint(engine::LOG_INFO, kTag, "value = no_value");
                }
                if (element.key == "error_msg" && platform == SocialShareSDK::kMail)
                    showAlert(text ? text->getString() : std::string(), true);
            }
        }
        // For Pinterest the petals stay locked until the alert is answered; other platforms get
        // them back at once.
        if (platform == SocialShareSDK::kPinterest) showAlert(kPinterestMessage, true);
        else if (selfPointer) selfPointer->setPetalsEnabled(true);
        break;
    }
    case SocialShareSDK::kCancelled:
        if (selfPointer) selfPointer->setPetalsEnabled(true);
        break;
    default:
        break;
    }
}

void authorizeHandler(int, int, engine::Dictionary*) {}

}  // namespace vq
