/*
 * Takes one post from a request to a bridge call. sharePost opens the parental gate, a pass leads
 * to the agreement dialog, and agreeing runs post, which picks the bridge call by site type and by
 * whether a video is set. The bridge calls here only write their arguments to the debug log.
 * Because the answers arrive later, the post keeps itself alive with a reference at each waiting
 * step, while the site stays a bare pointer owned by someone else.
 */
#include "share/TovoShare.h"

#include <memory>

#include "ParentalLock.h"
#include "engine/Log.h"
#include "share/ShareDialog.h"

namespace TovoSocial {

namespace {

const char* const kTag = "ShareBridge";

const char* yesNo(bool flag) { return flag ? "true" : "false"; }

}  // namespace

void ShareBridge::sendRegularFacebookPost(const std::string& appId, const std::string& title, const std::string& text,
                                          const std::string& imagePath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendRegularFacebookPost(%s, %s, %s, %s, %s)", appId.c_str(),
                     title.c_str(), text.c_str(), imagePath.c_str(), yesNo(flag));
}

void ShareBridge::sendVideoFacebookPost(const std::string& appId, const std::string& title, const std::string& text,
                                        const std::string& videoPath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendVideoFacebookPost(%s, %s, %s, %s, %s)", appId.c_str(),
                     title.c_str(), text.c_str(), videoPath.c_str(), yesNo(flag));
}

void ShareBridge::sendMail(const std::string& title, const std::string& text, const std::string& imagePath,
                           const std::string& videoPath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendMail(%s, %s, %s, %s, %s)", title.c_str(), text.c_str(),
                     imagePath.c_str(), videoPath.c_str(), yesNo(flag));
}

void ShareBridge::sendRegularTwitterPost(const std::string& title, const std::string& text,
                                         const std::string& imagePath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendRegularTwitterPost(%s, %s, %s, %s)", title.c_str(),
                     text.c_str(), imagePath.c_str(), yesNo(flag));
}

void ShareBridge::sendVideoTwitterPost(const std::string& title, const std::string& text,
                                       const std::string& videoPath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendVideoTwitterPost(%s, %s, %s, %s)", title.c_str(),
                     text.c_str(), videoPath.c_str(), yesNo(flag));
}

void ShareBridge::sendImageWechatPost(const std::string& title, const std::string& imagePath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendImageWechatPost(%s, %s, %s)", title.c_str(),
                     imagePath.c_str(), yesNo(flag));
}

void ShareBridge::sendVideoWechatPost(const std::string& title, const std::string& videoPath, bool flag) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.sendVideoWechatPost(%s, %s, %s)", title.c_str(),
                     videoPath.c_str(), yesNo(flag));
}

// The callback is never called here, so nothing may wait for its answer.
void ShareBridge::isFBGranted(const std::string& appId, const std::function<void(bool)>&) {
    engine::logPrint(engine::LOG_DEBUG, kTag, "ShareBridge.isFBGranted(%s)", appId.c_str());
}

}  // namespace TovoSocial

namespace vq {

namespace {
const char* const kTag = "TovoShare";
}

// Not autoreleased: the caller owns the first reference and must release it, as ShareMenu's
// destructor does.
TovoShare* TovoShare::create() { return new TovoShare(); }

TovoShare::~TovoShare() = default;

// Holds one picture; a second call replaces the path and the flag of the first.
void TovoShare::addImage(const std::string& path, bool flag) {
    _imagePath = path;
    _imageFlag = flag;
}

// Once a non-empty video path is set, post prefers it to the picture wherever the site takes only
// one of them.
void TovoShare::addVideo(const std::string& path, bool flag) {
    _videoPath = path;
    _videoFlag = flag;
}

void TovoShare::addContent(engine::Dictionary*) {}

void TovoShare::sharePost(TovoSocial::SiteConfig* site) {
    if (!site) {
        engine::logPrint(engine::LOG_WARN, kTag, "no site to share on");
        return;
    }
    if (_parentalLock) return;  // one gate per post
    // Stored after the gate check, so a call made while a gate is open cannot change the site
    // being asked about.
    _site = site;
    retain();  // until the gate answers or goes unanswered
    // Shared by the two gate callbacks, so the reference taken above is given back once, whichever
    // of them comes first.
    auto answered = std::make_shared<bool>(false);
    ParentalLock* gate = ParentalLock::create(
        [this, answered](bool passed) {
            if (*answered) return;
            *answered = true;
            // Cleared before the answer is handled, so the post is already free to open another
            // gate.
            _parentalLock = nullptr;
            shareParentalLock(passed);
            // Comes last, since it may destroy the post. After a pass, the agreement dialog's
            // callback holds its own reference by now.
            release();
        },
        ParentalLock::SectionShare);
    if (!gate) {
        engine::logPrint(engine::LOG_ERROR, kTag, "parental gate could not be made; nothing is shared");
        // No callback will follow, so the reference is given back here.
        release();
        return;
    }
    // Covers a gate that goes away without an answer: the post is freed for another try and
    // nothing is shared.
    gate->setDroppedCallback([this, answered] {
        if (*answered) return;
        *answered = true;
        _parentalLock = nullptr;
        release();
    });
    _parentalLock = gate;
    gate->open();
}

// Skips the parental gate only; the agreement dialog is still shown.
void TovoShare::sharePostWithouthParentalLock(TovoSocial::SiteConfig* site) {
    if (!site) {
        engine::logPrint(engine::LOG_WARN, kTag, "no site to share on");
        return;
    }
    _site = site;
    shareParentalLock(true);
}

// A failed gate ends the flow here, without a dialog or a log line.
void TovoShare::shareParentalLock(bool passed) {
    if (!passed) return;
    // The dialog's callback holds a reference, so the post outlives its owner while asked.
    engine::RefPtr<TovoShare> self(this);
    TovoSocial::ShareUIHandler::getInstance()->showWillShareDialog([self](bool agreed) {
        self->sharePostCallback(agreed);
    });
}

void TovoShare::sharePostCallback(bool agreed) {
    if (agreed) post();
}

void TovoShare::post() {
    // Checked again because agreement comes later, when the menu that owned the site may be gone
    // and have cleared it.
    if (!_site) {
        engine::logPrint(engine::LOG_WARN, kTag, "no site to share on");
        return;
    }
    using TovoSocial::ShareBridge;
    const bool video = !_videoPath.empty();
    // The flag belongs to the chosen medium. With picture "a.png" set to true and video "b.mp4"
    // set to false, a Facebook post sends "b.mp4" with false.
    const bool flag = video ? _videoFlag : _imageFlag;
    switch (_site->getSiteType()) {
    case TovoSocial::kFacebook: {
        auto* facebook = dynamic_cast<TovoSocial::Facebook*>(_site);
        // A site that reports the Facebook type but is not a Facebook object is posted with an
        // empty application id.
        const std::string appId = facebook ? facebook->getAppId() : std::string();
        if (video) ShareBridge::sendVideoFacebookPost(appId, _title, _text, _videoPath, flag);
        else ShareBridge::sendRegularFacebookPost(appId, _title, _text, _imagePath, flag);
        break;
    }
    case TovoSocial::kMail:
        // Mail takes both paths, so there is no choice of call; when both are set, the flag is the
        // video's.
        ShareBridge::sendMail(_title, _text, _imagePath, _videoPath, flag);
        break;
    case TovoSocial::kTwitter:
        if (video) ShareBridge::sendVideoTwitterPost(_title, _text, _videoPath, flag);
        else ShareBridge::sendRegularTwitterPost(_title, _text, _imagePath, flag);
        break;
    // These calls have no text parameter, so only the title and the medium go out.
    case TovoSocial::kWeChat:
        if (video) ShareBridge::sendVideoWechatPost(_title, _videoPath, flag);
        else ShareBridge::sendImageWechatPost(_title, _imagePath, flag);
        break;
    default:
        engine::logPrint(engine::LOG_WARN, kTag, "site type %d cannot be posted to", _site->getSiteType());
        break;
    }
}

}  // namespace vq
