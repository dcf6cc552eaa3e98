#pragma once
// The certificate page of the shared library for the end of a game: the child's avatar, name and
// age, the game's icon and skill, a photo button that saves a screenshot to the device gallery, a
// next button, and a button for another game behind the parental gate. No screen of this game
// opens it. Main thread only.

#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "BackKeyController.h"
#include "engine/Color.h"
#include "engine/Layer.h"
#include "engine/Value.h"

namespace engine {
class Event;
class EventListenerTouchOneByOne;
class MenuItem;
class Node;
class Ref;
class Scene;
class Sprite;
class Touch;
}  // namespace engine

namespace vq {

class StandardButtons;

class ViduradScene : public engine::LayerColor, public BackKeyDelegate {
public:
    // Called with the next button (or null for the back key) when the child leaves the page.
    using NextCallback = std::function<void(engine::Node* sender)>;

    // The data file: a dictionary keyed by game id.
    static const char* const kDataFile;
    // The screenshot's file name in the writable folder.
    static const char* const kScreenshotFile;
    static constexpr int kButtonBarZ = 99;
    static constexpr int kFlashZ = 9999;
    static constexpr float kFlashSeconds = 0.3f;
    static constexpr int kAvatarSize = 140;

    // A new scene holding a new certificate with `next` stored (autoreleased); null when the layer
    // cannot be made.
    static engine::Scene* scene(const NextCallback& next);
    // A white, fully opaque certificate layer with the default link (autoreleased), or null.
    static ViduradScene* create();
    bool init() override;
    ~ViduradScene() override;

    // The link the next-game button opens when the data names no other game (a setting).
    static void setDefaultLink(const std::string& link);
    static const std::string& getDefaultLink();

    void onEnter() override;
    void onEnterTransitionDidFinish() override;
    void onExit() override;

    // "<VIDURAD_LABEL_GAME_PREFIX> <game name>".
    static std::string getGameIconLabel();
    // "<VIDURAD_LABEL_SKILL_PREFIX> <FP2_TEACHES_VALUE>".
    static std::string getSkillIconLabel();
    // The selected profile's name, with ", <years> <VIDURAD_LABEL_YEARS>" when its birthday is
    // known and not in the current year (local calendar).
    static std::string getNameAndAgeLabel();
    // Whole years from `birthday` ("YYYY-MM-DD", time or other text after the day ignored) to
    // `today`; -1 when the text is no date, the birth year is the current year or later, or
    // the date lies ahead of `today`.
    static int ageInYears(const std::string& birthday, const std::tm& today);

    // Photo: hides the bar, plays the camera sound and captures the screen to the writable
    // folder's "screenshot.png" at the end of the next drawn frame. Ignored while a photo is in
    // progress.
    void takePhoto(engine::Ref* sender);
    // The capture's end: on success the white flash, the picture loaded and handed to the gallery.
    void afterCapture(bool ok, const std::string& path);
    // The gallery's answer: a native one-button dialog whose button runs `afterScreenshotCallback`.
    void afterSavingScreenShoot(bool saved);
    // The bar is back and enabled; a new photo may be taken.
    void afterScreenshotCallback();

    // Next (tag 3010 only): the next callback with the sender, then the next button disabled.
    void menuHandler(engine::Ref* sender);
    // The next callback (when set) with no sender; handled.
    bool backPressed() override;
    // Opens the parental gate (store section) before the other game's link.
    void onNextGameCallback(engine::Ref* sender);
    void goToStoreCallbackParentalLock(bool passed);
    // Reports taps on the next-game button or the avatar; always claims the touch.
    bool touchBegan(engine::Touch* touch, engine::Event* event);

    void setNextCallback(const NextCallback& next) { _next = next; }
    bool isPhotoInProgress() const { return _photoInProgress; }
    const std::string& getLink() const { return _link; }
    const std::string& getNextGameName() const { return _nextGameName; }
    bool isNextGameInstalled() const { return _nextGameInstalled; }
    StandardButtons* getButtonBar() const { return _buttonBar; }
    engine::MenuItem* getNextButton() const { return _nextButton; }
    engine::Sprite* getDiploma() const { return _diploma; }
    engine::Sprite* getColoured() const { return _coloured; }
    engine::Sprite* getAppIcon() const { return _appIcon; }
    engine::Sprite* getMedal() const { return _medal; }
    engine::Sprite* getNextGameButton() const { return _nextGameButton; }
    engine::Sprite* getSkill() const { return _skill; }
    engine::Sprite* getAvatar() const { return _avatar; }
    const engine::Color3B& getProfileColor() const { return _profileColor; }

private:
    void addPictures();
    void readNextGame();
    std::string dataText(const engine::ValueMap& map, const std::string& key) const;

    NextCallback _next;
    engine::Color3B _profileColor;
    engine::ValueMap _data;
    StandardButtons* _buttonBar = nullptr;
    engine::MenuItem* _nextButton = nullptr;
    bool _photoInProgress = false;
    std::string _link;
    std::string _nextGameName;
    bool _nextGameInstalled = false;
    bool _entered = false;
    engine::EventListenerTouchOneByOne* _listener = nullptr;  // retained
    engine::Sprite* _diploma = nullptr;
    engine::Sprite* _coloured = nullptr;
    engine::Sprite* _appIcon = nullptr;
    engine::Sprite* _medal = nullptr;
    engine::Sprite* _nextGameButton = nullptr;
    engine::Sprite* _skill = nullptr;
    engine::Sprite* _avatar = nullptr;
    // Cleared when the layer dies, so late native answers find it gone.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

}  // namespace vq
