/*
 * Tells the player once per build that a newer game is out, either with a full dialog or with a
 * small alert. Both notices compare the last announced build, taken from the settings or else from
 * a packaged text file, with the current build in the settings, and store the current one before
 * they show anything. They therefore share one memory: the notice that comes first uses up the
 * announcement for the other. The dialog comes in a phone and a tablet form that share one layout,
 * and its update button reaches the store page only through the parental gate.
 */
#include "parents/ReleaseNotesDialog.h"

#include <cstdio>

#include "AlertDialog2.h"
#include "Button9png.h"
#include "Label.h"
#include "ParentalLock.h"
#include "Shared.h"
#include "Translator.h"
#include "VisibleRect.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/Value.h"
#include "platform/NativeManager.h"
#include "platform/VqLocalytics.h"

namespace vq {

const char* const ReleaseNotesDialog::kLastNotifiedKey = "lastNotificatedBuildNumber";
const char* const ReleaseNotesDialog::kCurrentBuildKey = "currentBuildNumber";
const char* const ReleaseNotesDialog::kVersionsFile = "vqother/versions.txt";
const char* const ReleaseNotesDialog::kStoreDataFile = "vqlists/ViduradData.plist";

namespace {

const char* const kLog = "ReleaseNotesDialog";
const char* const kBoldFont = "vqfonts/VARodEvur-Bold.ttf";
const char* const kTextFont = "vqfonts/NotoSans-Regular.ttf";
const engine::Color3B kTeal(0, 167, 181);
const engine::Color3B kText(85, 85, 85);
const engine::Color3B kGreen(100, 167, 11);

// Adds a left-aligned text of fixed width to the parent. The offset is added to the position the
// new label already has, so a shift made by Label::create is kept. Returns null when no label
// could be made; build uses the result to measure the text.
Label* addText(engine::Node* parent, const Translator::Result& text, const char* font, float size,
               const engine::Color3B& colour, float width, const engine::Vec2& anchor, const engine::Vec2& at) {
    Label* label = Label::create(text, getFont(font), size, engine::Size(width, 0), engine::TextHAlignment::LEFT,
                                 engine::TextVAlignment::TOP);
    if (!label) return nullptr;
    label->setColor(colour);
    label->setAnchorPoint(anchor);
    label->setPosition(label->getPosition() + at);
    parent->addChild(label);
    return label;
}

// Every "{gameName}" of the text.
Translator::Result withGameName(Translator::Result text) {
    const std::string name = Shared::getGameName();
    // Stops after 16 rounds, so a game name that itself contained the placeholder could not keep
    // the loop running forever.
    for (int guard = 0; guard < 16 && text.text.find("{gameName}") != std::string::npos; ++guard)
        text.replace("{gameName}", name);
    return text;
}

// Flushes at once, so the notice does not come back after the game is killed right after showing
// it.
void storeAnnounced(int build) {
    engine::Settings* settings = engine::Settings::getInstance();
    settings->setIntegerForKey(ReleaseNotesDialog::kLastNotifiedKey, build);
    settings->flush();
}

}  // namespace

// ---- build numbers and the store link ----------------------------------------------------------

int ReleaseNotesDialog::parseBuildNumber(const std::string& text) {
    // The last matching line wins: "build: 12\r\nbuild: 15" gives 15. The CR and LF pair leaves an
    // empty line between them, which is skipped. A line that fails to read leaves the earlier
    // number alone. "%i" takes its base from the prefix, so "build: 0x1F" is 31 and "build: 010"
    // is 8; text after the number is ignored. Empty text gives 0.
    int number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        int value = 0;
        if (!line.empty() && line[0] == 'b' && std::sscanf(line.c_str(), "build: %i", &value) == 1) number = value;
        start = end + 1;
    }
    return number;
}

int ReleaseNotesDialog::packagedBuildNumber() {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    // The 0 for a missing file is not neutral for the callers: with nothing stored either,
    // checkUpdate finds any positive current build newer, while showGameUpdatedAlert takes 0 as
    // unknown and stays quiet.
    if (!files->isFileExist(kVersionsFile)) {
        engine::logPrint(engine::LOG_WARN, kLog, "no %s: packaged build 0", kVersionsFile);
        return 0;
    }
    return parseBuildNumber(files->getStringFromFile(kVersionsFile));
}

int ReleaseNotesDialog::lastNotifiedBuildNumber() {
    // A stored 0 means nothing has been announced yet. A fresh install packaged as build 120 is
    // then measured against 120, so it announces 121 but not the build it came with. The fallback
    // is not written back.
    const int stored = engine::Settings::getInstance()->getIntegerForKey(kLastNotifiedKey, 0);
    return stored != 0 ? stored : packagedBuildNumber();
}

std::string ReleaseNotesDialog::storeLink() {
    const engine::ValueMap data = engine::FileUtils::getInstance()->getValueMapFromFile(kStoreDataFile);
    auto game = data.find(Shared::getGameId());
    if (game == data.end() || game->second.getType() != engine::Value::Type::MAP) {
        engine::logPrint(engine::LOG_WARN, kLog, "no entry for game \"%s\" in %s", Shared::getGameId().c_str(),
                         kStoreDataFile);
        return std::string();
    }
    const char* key = NativeManager::shared()->isAmazon() ? "amz_store" : "and_store";
    // A reference into data, which has to outlive it; the link itself is returned as a copy.
    const engine::ValueMap& entry = game->second.asValueMap();
    auto link = entry.find(key);
    if (link == entry.end() || link->second.getType() != engine::Value::Type::STRING || link->second.asString().empty()) {
        engine::logPrint(engine::LOG_WARN, kLog, "no \"%s\" for game \"%s\"", key, Shared::getGameId().c_str());
        return std::string();
    }
    return link->second.asString();
}

bool ReleaseNotesDialog::openStoreLink() {
    const std::string link = storeLink();
    if (link.empty()) return false;
    NativeManager::shared()->openUrl(link);
    return true;
}

// ---- the two notices ---------------------------------------------------------------------------

void ReleaseNotesDialog::checkUpdate() {
    const int last = lastNotifiedBuildNumber();
    const int current = engine::Settings::getInstance()->getIntegerForKey(kCurrentBuildKey, 0);
    // With last 120 and current 125 the dialog is due; 125 is stored, and the next call compares
    // 125 with 125 and returns. While no current build is stored it reads as 0, and nothing is
    // announced.
    if (last >= current) return;
    // Stored before the dialog is made, so a dialog that cannot be built is not tried again for
    // this build.
    storeAnnounced(current);
    StandardDialog* dialog = create();
    if (!dialog) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the release notes could not be made");
        return;
    }
    dialog->open();
    VqLocalytics::screenFlow("Game Updater");
    VqLocalytics::tagEvent("Game Updater Started");
}

AlertDialog2* ReleaseNotesDialog::showGameUpdatedAlert(engine::Node* parent, std::function<void(bool)> onAnswer) {
    const int last = lastNotifiedBuildNumber();
    const int current = engine::Settings::getInstance()->getIntegerForKey(kCurrentBuildKey, 0);
    // Tests for a difference, not for a newer build as checkUpdate does: last 125 with current 120
    // returns quietly there but raises the alert here.
    if (last == 0 || current == 0 || last == current) return nullptr;
    // Checked before the build is stored, so a call without a parent leaves the announcement still
    // due.
    if (!parent) {
        engine::logPrint(engine::LOG_ERROR, kLog, "game-updated alert without a parent");
        return nullptr;
    }
    storeAnnounced(current);
    if (!onAnswer) {
        // Uses only static functions and captures nothing, so it does not depend on any dialog
        // being alive.
        onAnswer = [](bool download) {
            if (download) openStoreLink();
        };
    }
    AlertDialog2* alert =
        AlertDialog2::create(parent, std::move(onAnswer), Translator::emptyResult, tr["GAME_UPDATED_DIALOG"]);
    if (!alert) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the game-updated alert could not be made");
        return nullptr;
    }
    alert->setOKText(tr["GAME_UPDATED_DOWNLOAD"]);
    alert->showOKButton(kTeal);
    parent->addChild(alert, 10000);
    return alert;
}

StandardDialog* ReleaseNotesDialog::create() {
    if (NativeManager::shared()->isPhone()) return ReleaseNotesMobile::create();
    return ReleaseNotesTablet::create();
}

void ReleaseNotesDialog::logExit() {
    VqLocalytics::tagEvent("Game Updater Abbandoned");
}

// ---- the twins ---------------------------------------------------------------------------------

template <class Base>
void ReleaseNotesTwin<Base>::updateButtonCallback() {
    // The gate's answer captures nothing from this dialog, so it stays valid even if the dialog is
    // gone by the time the parent answers.
    ParentalLock* gate = ParentalLock::create(
        [](bool passed) {
            if (!passed) return;
            VqLocalytics::tagEvent("Game Updater Finished");
            openStoreLink();
        },
        ParentalLock::SectionStore);
    if (!gate) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the parental gate could not be made");
        return;
    }
    gate->open();
}

// Needs a successful init first, since it fills the header, body and button menu. The order inside
// matters twice: the store text must exist before the closing line is placed above it, and the
// illustration before the button is centred under it. A picture or label that cannot be made is
// left out and the rest is still built.
template <class Base>
void ReleaseNotesTwin<Base>::build(bool phone) {
    this->setPosition(VisibleRect::center());
    this->setCloseButtonCallback([this] { logExit(); });
    engine::Node* body = this->getBody();
    const engine::Size size = body->getContentSize();
    const float textWidth = phone ? size.width / 2 + 60 : size.width / 2 - 30;

    engine::Node* header = this->getHeader();
    const engine::Size head = header->getContentSize();
    if (Label* title = Label::create(tr["LABEL_RELEASE_TITLE"], getFont(kBoldFont), phone ? 50 : 43,
                                     engine::Size::ZERO, engine::TextHAlignment::CENTER)) {
        title->setColor(engine::Color3B::WHITE);
        title->setPosition(title->getPosition() + engine::Vec2(head.width / 2, head.height / 2));
        header->addChild(title);
    }

    const char* picture = phone ? "images/dialogs/release-notes/illustration-phone.png"
                                : "images/dialogs/release-notes/illustration.png";
    if (engine::Sprite* illustration = engine::Sprite::create(picture)) {
        illustration->setAnchorPoint(engine::Vec2(1, 1));
        illustration->setPosition(engine::Vec2(size.width - 20, size.height - 30));
        body->addChild(illustration);
        _illustration = illustration;
    } else {
        engine::logPrint(engine::LOG_WARN, kLog, "missing %s", picture);
    }

    // The heading's anchor is the middle of its left edge, so this is the vertical centre of the
    // text. The update line is hung from the same point, 120 lower on phones and 60 on tablets.
    const engine::Vec2 headingAt = phone ? engine::Vec2(50, size.height - 80) : engine::Vec2(30, size.height - 50);
    addText(body, tr["LABEL_RELEASE_PARENTS"], kBoldFont, phone ? 50 : 30, kTeal, textWidth, engine::Vec2(0, 0.5f),
            headingAt);
    addText(body, withGameName(tr["LABEL_RELEASE_UPDATE"]), kTextFont, phone ? 30 : 20, kText, textWidth,
            engine::Vec2(0, 0.5f), headingAt - engine::Vec2(0, phone ? 120 : 60));
    Translator::Result store = tr["LABEL_RELEASE_APPSTORE"];
    store.replace("{gameName}", Shared::getGameName());
    store.replace("{storeName}", tr["PARENTALLOCK_SECTION_GOOGLEPLAY"].text);
    const engine::Vec2 storeAt = phone ? engine::Vec2(50, 60) : engine::Vec2(30, 40);
    Label* storeText = addText(body, store, kTextFont, phone ? 30 : 20, kText, textWidth, engine::Vec2::ZERO, storeAt);
    // The closing line sits 110 above the top of the store text.
    const float storeHeight = storeText ? storeText->getContentSize().height : 0;
    // On a phone, a store text 90 high puts the bottom of this line at 60 + 90 + 110 = 260. A
    // longer translation pushes it up instead of running into it; without a store text the height
    // counts as 0 and it sits at 170.
    addText(body, tr["LABEL_RELEASE_LOVE"], kTextFont, phone ? 30 : 20, kText, textWidth, engine::Vec2::ZERO,
            storeAt + engine::Vec2(0, storeHeight + 110));

    const char* buttonPicture = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    const engine::Rect insets = phone ? engine::Rect(39.5f, 39.5f, 1, 1) : engine::Rect(32.5f, 32.5f, 1, 1);
    Button9png* button = Button9png::create(
        buttonPicture, buttonPicture, [this](engine::Ref*) { updateButtonCallback(); }, engine::Rect::ZERO, insets);
    // The dialog is still usable without its button; getUpdateButton then returns null.
    if (!button) {
        engine::logPrint(engine::LOG_WARN, kLog, "missing %s: no update button", buttonPicture);
        return;
    }
    button->setNormalColor(kGreen, true);
    if (Label* label = Label::create(tr["BUTTON_UPDATE"], getFont(kBoldFont), phone ? 50 : 33, engine::Size::ZERO,
                                     engine::TextHAlignment::CENTER)) {
        button->setLabel(label, phone ? 50 : 40, phone ? 15 : 16, true);
    }
    button->setAnchorPoint(engine::Vec2(0.5f, 0));
    const float illustrationX = size.width - 20;
    const float illustrationWidth = _illustration ? _illustration->getContentSize().width : 0;
    // Centres the button under the illustration, whose right edge is 20 in from the body's. In a
    // body 1000 wide with a picture 300 wide that is 980 - 150 = 830. Without a picture the width
    // is 0 and the centre falls on 980.
    button->setPosition(engine::Vec2(illustrationX - illustrationWidth / 2, phone ? 60 : 40));
    this->getButtonMenu()->addChild(button);
    _updateButton = button;
}

// The template's bodies live in this source file, so these two lines make them available to other
// files; a twin on another base class needs its own line.
template class ReleaseNotesTwin<StandardDialogLarge>;
template class ReleaseNotesTwin<StandardDialogMedium>;

ReleaseNotesMobile* ReleaseNotesMobile::create() {
    auto* dialog = new ReleaseNotesMobile();
    // Deleted by hand on failure because the dialog is not in the autorelease pool yet; after
    // autorelease it must not be deleted directly.
    if (!dialog->init(DialogSystem::kCloseCross)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the dialog could not be set up");
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->build(true);
    return dialog;
}

ReleaseNotesTablet* ReleaseNotesTablet::create() {
    auto* dialog = new ReleaseNotesTablet();
    if (!dialog->init(DialogSystem::kCloseCross)) {
        engine::logPrint(engine::LOG_ERROR, kLog, "the dialog could not be set up");
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->build(false);
    return dialog;
}

}  // namespace vq
