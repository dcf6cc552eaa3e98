/*
 * Keeps the stored login, the saved children list and the profile avatars consistent for the rest
 * of the game. The start-up re-check compares the persistent login with its mirrored copy, then
 * looks up the selected profile in the saved list, and either finding can run the shared
 * go-to-menu callback. A live picker suppresses that callback and takes over the refresh itself.
 * Child records are rebuilt from the saved JSON at each lookup, with points read from the device,
 * and an avatar sprite is made by turning a profile id into a record, the record into a picture
 * file, and that file into a round texture.
 */
#include "account/TovoAccountController.h"

#include <new>

#include "DataStorage.h"
#include "NativeManager.h"
#include "Shared.h"
#include "Utils.h"
#include "account/AccountRequest.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

namespace vq {

namespace {

const char* const kTag = "Account";
const char* const kDefaultAvatar = "accounts/avatar.png";
constexpr unsigned kBuiltInAvatars = 21;  // "accounts/avatars/0.png" .. "20.png"

// Shared by the whole process and empty until set; an empty function passed to the setter clears
// it again.
std::function<void()> g_gotoMenuCallback;
int g_reloadCount = 0;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Characters at..at+1 as hex, as far as the leading hex digits go.
unsigned hexPair(const std::string& text, size_t at) {
    // A lone digit counts as the low one: "F" gives 15, not 240. "1G" gives 1 and "G1" gives 0,
    // because reading stops at the first character that is not hex.
    unsigned value = 0;
    for (size_t i = at; i < at + 2 && i < text.size(); ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<unsigned>(d);
    }
    return value & 0xFF;
}

// The value must already be known to be a JSON object, since it is searched without a check. A
// missing member and one of another type both give the empty string, so callers cannot tell them
// apart from a present "".
std::string stringMember(const rapidjson::Value& object, const char* name) {
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || !it->value.IsString()) return std::string();
    return std::string(it->value.GetString(), it->value.GetStringLength());
}

// JSON null counts as missing. The result can be of any other type, which is why the object check
// comes first: chained calls may pass one result on as the next object. The pointer refers into
// the document and is valid only as long as that is.
const rapidjson::Value* objectMember(const rapidjson::Value& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(name);
    if (it == object.MemberEnd() || it->value.IsNull()) return nullptr;
    return &it->value;
}

void runGotoMenu() {
    if (g_gotoMenuCallback) {
        // Runs a copy, so that a callback which replaces or clears the stored one does not destroy
        // the function while it is executing.
        std::function<void()> callback = g_gotoMenuCallback;
        callback();
    }
}

}  // namespace

// ---- start-up re-check ----------------------------------------------------------------------

void TovoAccountController::reloadIfExistsSomeInstanceOnline() {
    ++g_reloadCount;
    engine::logPrint(engine::LOG_DEBUG, kTag, "account re-check, then a children-list refresh");
    checkIfProfileChanged();
    if (TovoAccountController* live = liveInstance()) {
        live->regenerateFromServer();
        return;
    }
    // The reply handler captures nothing and calls only a static method, so it depends on no
    // object still being alive when the reply arrives.
    AccountRequest::create([](AccountRequest*, const std::string&, long) { checkIfProfileChanged(); },
                           kAccountChildrenRefresh);
}

void TovoAccountController::checkIfProfileChanged() {
    NativeManager* native = NativeManager::shared();
    const std::string email = native->getLoginEmail();
    const std::string password = native->getLoginPassword();
    const std::string mirroredEmail = DataStorage::get("profileLoginEmail", false, email);
    const std::string mirroredPassword = DataStorage::get("profileLoginPassword", false, password);
    // A difference in either value counts as a change. The callback runs before the mirror is
    // rewritten, so code called from it still finds the old login there.
    if (mirroredEmail != email || mirroredPassword != password) {
        if (!liveInstance()) {
            engine::logPrint(engine::LOG_INFO, kTag, "state changed");
            runGotoMenu();
        }
        // Copied even when a live picker held the callback back, so the same change is not
        // reported by a later check.
        DataStorage::set("profileLoginEmail", email, false);
        DataStorage::set("profileLoginPassword", password, false);
    }
    // An empty uuid means no record was found. This test is independent of the login comparison,
    // so one call can run the callback twice; the picker is looked up afresh here because the
    // first run may have changed that.
    const Kid kid = getKidStructForUUID(Shared::getSelectedProfileId());
    if (kid.uuid.empty() && AccountRequest::isLoggedIn() && Shared::getProfileNumberOfChilds() > 0 &&
        !liveInstance()) {
        engine::logPrint(engine::LOG_INFO, kTag, "no selected child");
        runGotoMenu();
    }
}

void TovoAccountController::reloadIfExistsSomeInstance(bool animated) {
    if (TovoAccountController* live = liveInstance()) live->generateChildrens(animated);
}

void TovoAccountController::invalidateData() {
    if (TovoAccountController* live = liveInstance()) live->_digest.clear();
}

std::string TovoAccountController::getDataHash() {
    TovoAccountController* live = liveInstance();
    return live ? live->_digest : std::string();
}

// ---- callbacks and the companion app --------------------------------------------------------

bool TovoAccountController::familyAccountShown() {
    return engine::Settings::getInstance()->getBoolForKey(kShowFamilyAccountKey, false);
}

void TovoAccountController::setGotoMenuCallback(std::function<void()> callback) {
    g_gotoMenuCallback = std::move(callback);
    engine::logPrint(engine::LOG_DEBUG, kTag, "go-to-menu callback %s",
                     g_gotoMenuCallback ? "stored" : "cleared");
}

std::function<void()> TovoAccountController::getGotoMenuCallback() {
    return g_gotoMenuCallback;
}

bool TovoAccountController::hasGtw() {
    return NativeManager::shared()->canOpenUrl("vodaduzodiza://");
}

// ---- child records --------------------------------------------------------------------------

uint32_t TovoAccountController::stringColorToUint32(const std::string& text) {
    const uint32_t red = hexPair(text, 0), green = hexPair(text, 2), blue = hexPair(text, 4);
    // Each part is at most 255, so the sums never carry into a neighbouring byte. "FF8000" gives
    // red 255, green 128 and blue 0, hence 0xFF0080FF.
    return 0xFF000000u + blue * 65536u + green * 256u + red;
}

Kid TovoAccountController::getKidStructFromJson(const rapidjson::Value& child, bool storePoints) {
    Kid kid;
    if (!child.IsObject()) return kid;
    kid.uuid = stringMember(child, "uuid");
    kid.name = stringMember(child, "name");
    // Storing must come before the points are read back below, so that the record carries the new
    // value. Without storing, the record shows what the device holds and the number in the JSON is
    // ignored.
    auto points = child.FindMember("points");
    if (storePoints && points != child.MemberEnd() && points->value.IsInt())
        Shared::setPointsForUUID(points->value.GetInt(), kid.uuid);
    auto color = child.FindMember("color");
    // The fallback has red and green full and blue zero, the same yellow that "FFFF00" would give.
    kid.color =
        color != child.MemberEnd() && color->value.IsString()
            ? stringColorToUint32(std::string(color->value.GetString(), color->value.GetStringLength()))
            : 0xFF00FFFFu;
    kid.points = Shared::getPointsForUUID(kid.uuid);
    // Any non-null "avatar" rules out "avatarId": if its nested address is missing, the address
    // stays empty and the number stays -1.
    if (const rapidjson::Value* avatar = objectMember(child, "avatar")) {
        const rapidjson::Value* instances = objectMember(*avatar, "instances");
        const rapidjson::Value* size = instances ? objectMember(*instances, "280x280") : nullptr;
        const rapidjson::Value* url = size ? objectMember(*size, "url") : nullptr;
        if (url && url->IsString()) kid.avatarUrl.assign(url->GetString(), url->GetStringLength());
    } else {
        auto id = child.FindMember("avatarId");
        if (id != child.MemberEnd() && id->value.IsInt()) kid.avatarId = id->value.GetInt();
    }
    kid.birthDay = stringMember(child, "birthDay");
    kid.gender = stringMember(child, "gender");
    return kid;
}

Kid TovoAccountController::getKidStructForUUID(const std::string& profileId) {
    // The file is read and parsed on each call, so a newly saved list is seen at once, but
    // repeated lookups repeat that cost.
    const std::string text =
        AccountRequest::getFromFile(AccountRequest::childrenFilePath(Shared::getLoginEmail()));
    if (text.empty()) return Kid();
    rapidjson::Document doc;
    doc.Parse(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return Kid();
    auto children = doc.FindMember("children");
    if (children == doc.MemberEnd() || !children->value.IsArray()) return Kid();
    for (const rapidjson::Value& child : children->value.GetArray()) {
        // A child without a uuid reads as "", so the extra member and type tests keep an empty
        // profile id from matching it. The first match wins. Points are not stored here, as a
        // plain lookup must not overwrite the device's count with the saved list's.
        if (child.IsObject() && stringMember(child, "uuid") == profileId && child.HasMember("uuid") &&
            child["uuid"].IsString())
            return getKidStructFromJson(child, false);
    }
    return Kid();
}

// ---- avatar ---------------------------------------------------------------------------------

std::string TovoAccountController::avatarPicture(const Kid& kid) {
    std::string picture = kDefaultAvatar;
    // The unsigned cast covers both bounds in one test: -1 becomes a huge number and fails, 20
    // passes, 21 keeps the default.
    if (static_cast<unsigned>(kid.avatarId) < kBuiltInAvatars)
        picture = "accounts/avatars/" + std::to_string(kid.avatarId) + ".png";
    if (!kid.avatarUrl.empty()) {
        const std::string file = AccountRequest::avatarFilePath(kid.uuid);
        if (engine::FileUtils::getInstance()->isFileExist(file)) picture = file;
    }
    return picture;
}

engine::Sprite* TovoAccountController::getSpriteFromUUID(const std::string& profileId, int size) {
    const std::string picture = avatarPicture(getKidStructForUUID(profileId));
    engine::Texture2D* texture = nullptr;
    // A bad_alloc from the texture builder moves on to the default picture; when the first
    // candidate already was the default, the loop ends instead of trying it twice.
    for (const std::string& file : {picture, std::string(kDefaultAvatar)}) {
        try {
            texture = getRoundTexture(file, 0, engine::Color3B(255, 255, 255));
            break;
        } catch (const std::bad_alloc&) {
            engine::logPrint(engine::LOG_ERROR, kTag, "avatar picture not usable, trying the default");
        }
        if (file == kDefaultAvatar) break;
    }
    engine::Sprite* sprite = texture ? engine::Sprite::createWithTexture(texture) : nullptr;
    // Gives up this function's reference, after the sprite has been made from the texture and also
    // when no sprite came out.
    if (texture) texture->release();
    const float width = sprite ? sprite->getContentSize().width : 0.0f;
    if (!sprite || width <= 0.0f) {
        engine::logPrint(engine::LOG_ERROR, kTag, "no avatar picture could be loaded: empty sprite");
        sprite = engine::Sprite::create();
        if (sprite) sprite->setContentSize(engine::Size(static_cast<float>(size), static_cast<float>(size)));
        return sprite;
    }
    // The width check above keeps this from dividing by zero. A picture 200 wide with size 50 is
    // scaled by 0.25, and its height shrinks by the same factor.
    sprite->setScale(static_cast<float>(size) / width);
    return sprite;
}

int TovoAccountController::reloadCount() {
    return g_reloadCount;
}

}  // namespace vq
