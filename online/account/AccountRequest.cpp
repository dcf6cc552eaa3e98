/*
 * Runs one exchange with the account server per object and turns its reply into stored state. A
 * factory fills the fields and calls init(), which fixes address and body on the main thread,
 * starts a worker for the network part and schedules update() as the poll. The worker hands over
 * status, body and flush flag through publish() under a mutex, and everything else, from saved
 * files to the retry queue and the callback, happens in the poll. That split needs an order:
 * fields before init(), prepare() before the worker, effects before the callback, and finish()
 * last because it may destroy the object.
 */
#include "account/AccountRequest.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <set>
#include <stdexcept>
#include <vector>

#include "Achievements.h"
#include "DataStorage.h"
#include "NativeManager.h"
#include "SHA256.h"
#include "Shared.h"
#include "Utils.h"
#include "VqLocalytics.h"
#include "account/AchievementsSended.h"
#include "account/TovoAccountController.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/SceneRunner.h"
#include "engine/Scheduler.h"
#include "engine/Settings.h"
#include "http/HttpClient.h"
#include "http/ssl_sockstream.h"

namespace vq {

namespace {

const char* const kTag = "Account";

// Only grows, and counts fresh achievements, not resends. It is a plain int, so
// achievementRequest() has to stay on one thread.
int g_achievementRequests = 0;
// Every request not yet released (main thread). Never destroyed: a request still pending when the
// process ends stays reachable.
std::set<AccountRequest*>& liveRequests() {
    static auto* requests = new std::set<AccountRequest*>();
    return *requests;
}

// Returns a complete JSON string literal, surrounding quotes included, so callers paste it
// straight after a colon: a"b becomes "a\"b". The explicit length makes an embedded zero byte come
// out escaped instead of cutting the text short.
std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

// Copies the persistent login into the two DataStorage keys. Code here that changes the native
// login calls this afterwards, otherwise the copy would keep the old values.
void refreshMirror() {
    NativeManager* native = NativeManager::shared();
    DataStorage::set("profileLoginEmail", native->getLoginEmail(), false);
    DataStorage::set("profileLoginPassword", native->getLoginPassword(), false);
}

// Workers still running. At exit the process waits for them (bounded), so that none of them uses
// the engine's singletons while static destruction takes them down.
std::atomic<int> g_runningWorkers{0};
// Upper bound for the delay at exit. The wait counts 5 ms per pass, so it gives up after 2400
// passes even if a worker is still busy.
constexpr int kExitWaitMs = 12000;

void waitForWorkersAtExit() {
    for (int waited = 0; g_runningWorkers.load() > 0 && waited < kExitWaitMs; waited += 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// The function-local static is initialised once per process, so the exit handler is registered
// once however many requests call this. Exit handlers run in reverse order of registration, which
// is why the TLS library is initialised first in the same expression.
void registerExitWait() {
    // Registered after the engine's singletons and the TLS library exist, so it runs before their
    // destructors and clean-up.
    static const bool registered =
        OPENSSL_init_ssl(0, nullptr) == 1 && std::atexit(waitForWorkersAtExit) == 0;
    (void)registered;
}

bool isAchievementKind(int kind) {
    return kind == kAccountAchievement || kind == kAccountQueuedAchievement;
}

}  // namespace

std::string AccountRequest::api = "https://localhost:8443/api";
std::function<void(const std::string&)> AccountRequest::beforeExchangeForTesting;

// Evaluated anew for each request, so a changed setting applies from the next request on; one
// already prepared keeps its address.
std::string AccountRequest::baseAddress() {
    const std::string configured = engine::Settings::getInstance()->getStringForKey(kApiSettingsKey, "");
    return configured.empty() ? api : configured;
}

AccountRequest::AccountRequest() {
    liveRequests().insert(this);
}

// Members are destroyed in reverse order of declaration, and the mutex and address strings are
// declared after _worker. Relying on the destructor of _worker alone would join only after they
// were gone.
AccountRequest::~AccountRequest() {
    // Joined before the members the worker uses go away.
    _worker.join();
    liveRequests().erase(this);
}

// May be called twice: the request's destructor joins first, and the later call from ~Thread finds
// the thread no longer joinable and returns.
void AccountRequest::Thread::join() {
    if (!_thread.joinable()) return;
    engine::logPrint(engine::LOG_VERBOSE, kTag, "Joining thread");
    _thread.join();
    engine::logPrint(engine::LOG_VERBOSE, kTag, "Thread joined");
}

AccountRequest::Thread::~Thread() {
    join();
}

// ---- factories ------------------------------------------------------------------------------

AccountRequest* AccountRequest::loginRequest(Callback callback, const std::string& email,
                                             const std::string& password) {
    // The fields are set before init() here and in the other factories, because init() builds the
    // address from them and starts the worker. A value set later would not be sent.
    auto* request = new AccountRequest();
    request->_email = email;
    request->_password = password;
    request->init(std::move(callback), kAccountLogin);
    return request;
}

AccountRequest* AccountRequest::achievementRequest(const std::string& achievementId) {
    if (achievementId.empty()) return nullptr;
    ++g_achievementRequests;
    auto* request = new AccountRequest();
    request->_achievementId = achievementId;
    // With child profiles _profileId stays empty, and prepare() then puts in the profile selected
    // at that moment.
    if (Shared::getProfileNumberOfChilds() == 0) request->_profileId = kFamilyProfileId;
    request->init(nullptr, kAccountAchievement);
    return request;
}

AccountRequest* AccountRequest::achievementRequestForUUID(const std::string& profileId,
                                                          const std::string& achievementId) {
    // Makes a request of the queued kind, which does not trigger another flush when it ends. That
    // keeps a flush from starting the next one.
    auto* request = new AccountRequest();
    request->_profileId = profileId;
    request->_achievementId = achievementId;
    request->init(nullptr, kAccountQueuedAchievement);
    return request;
}

AccountRequest* AccountRequest::forgotRequest(Callback callback, const std::string& email) {
    auto* request = new AccountRequest();
    request->_email = email;
    request->init(std::move(callback), kAccountForgotPassword);
    return request;
}

AccountRequest* AccountRequest::registrationRequest(Callback callback, const std::string& email,
                                                    const std::string& password) {
    auto* request = new AccountRequest();
    request->_email = email;
    request->_password = password;
    request->init(std::move(callback), kAccountRegistration);
    return request;
}

AccountRequest* AccountRequest::getpngRequest(Callback callback, const std::string& address,
                                              const std::string& filePath) {
    auto* request = new AccountRequest();
    request->_avatarAddress = address;
    request->_avatarFile = filePath;
    request->init(std::move(callback), kAccountAvatar);
    return request;
}

AccountRequest* AccountRequest::create(Callback callback, int kind) {
    // Suits kinds that need no fields of their own: the children lists take e-mail and password
    // from the stored login in prepare().
    auto* request = new AccountRequest();
    request->init(std::move(callback), kind);
    return request;
}

bool AccountRequest::init(Callback callback, int kind) {
    _callback = std::move(callback);
    _kind = kind;
    _flush = false;
    // Has to come before the worker starts, since the worker reads the prepared fields without a
    // lock.
    prepare(Shared::getSelectedProfileId());
    if (!_refused && _address.compare(0, 8, "https://") == 0) {
        // The TLS files are copied to the writable folder here, one request at a time: workers
        // that copy them at the same moment collide on the copy's temporary file.
        try {
            resaveFileToTemp("client.pem");
            resaveFileToTemp("cacert.pem");
        } catch (const std::exception&) {
            // The worker meets the same failure and reports it as status 0.
        }
    }
    registerExitWait();
    // Raised before the thread exists, so the wait at exit also counts a worker that has not yet
    // begun to run.
    ++g_runningWorkers;
    _worker.start([this] {
        updateThred();
        // The TLS library's per-thread state is freed now rather than by a thread-exit handler,
        // which can still be pending when the process ends right after the wait below.
        OPENSSL_thread_stop();
        --g_runningWorkers;  // after publishing: the request may be gone, only the counter is touched
    });
    engine::logPrint(engine::LOG_VERBOSE, kTag, "Thread created");
    _scheduler = engine::SceneRunner::getInstance()->getScheduler();
    // The lambda holds a plain pointer to this request, so finish() must unschedule it before the
    // release. A worker that finishes before the first poll loses nothing: its result waits in the
    // published fields.
    _scheduler->scheduleUpdateFunc([this](float dt) { update(dt); }, engine::SchedulerTarget(this), 0, false);
    return true;
}

// Everything the worker needs is fixed here, on the main thread, so the worker reads nothing shared.
void AccountRequest::prepare(const std::string& selectedProfileId) {
    NativeManager* native = NativeManager::shared();
    const std::string storedEmail = native->getLoginEmail();
    _storedPassword = native->getLoginPassword();
    const std::string base = baseAddress();
    // Stops right after "password=" on purpose. This form goes into _loggedAddress, and the
    // password is appended only to _address, which keeps it out of the request log.
    const std::string storedLogin = "?email=" + urlEscape(storedEmail) + "&password=";

    switch (_kind) {
        // Uses the e-mail and password just entered, not the stored ones, because they are stored
        // only after the server has accepted them.
        case kAccountLogin:
            _method = "GET";
            _address = base + "/user/me?email=" + urlEscape(_email) + "&password=";
            _loggedAddress = _address;
            _address += urlEscape(_password);
            break;
        case kAccountAchievement:
        case kAccountQueuedAchievement: {
            // The resolved id is kept in its own field because it is both sent and used as half of
            // the retry queue key. If the selected profile changes while the request runs, the key
            // still matches what was sent.
            _effectiveProfileId = _profileId.empty() ? selectedProfileId : _profileId;
            const bool family = _effectiveProfileId == kFamilyProfileId;
            engine::logPrint(engine::LOG_DEBUG, kTag,
                             family ? "send family achievement" : "send child achievement");
            // For achievement a1 the family body is {"achievement":"a1"}, and for child c7 it is
            // {"achievement":"a1","child":"c7"}. The missing "child" member is what marks a family
            // achievement.
            _requestBody = "{\"achievement\":" + jsonString(_achievementId);
            if (!family) _requestBody += ",\"child\":" + jsonString(_effectiveProfileId);
            _requestBody += "}";
            _method = "PUT";
            _json = true;
            _loggedAddress = base + "/achievement" + storedLogin;
            _address = _loggedAddress + urlEscape(_storedPassword);
            break;
        }
        case kAccountChildrenAfterLogin:
        case kAccountChildrenRefresh:
            _method = "GET";
            _loggedAddress = base + "/child" + storedLogin;
            _address = _loggedAddress + urlEscape(_storedPassword);
            break;
        case kAccountAvatar: {
            _method = "GET";
            // The address is used as given, with neither the base address nor the login added.
            _address = _avatarAddress;
            const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
            // Both address and target are checked before any traffic. The prefix test alone would
            // accept a target such as the writable folder followed by "/../x", which leaves the
            // folder again, hence the extra search for "/..".
            if (!isFetchableAddress(_avatarAddress)) {
                engine::logPrint(engine::LOG_ERROR, kTag, "avatar address refused (%zu bytes)",
                                 _avatarAddress.size());
                _refused = true;
            } else if (_avatarFile.compare(0, writable.size(), writable) != 0 ||
                       _avatarFile.find("/..") != std::string::npos) {
                engine::logPrint(engine::LOG_ERROR, kTag, "avatar file outside the writable folder refused");
                _refused = true;
            }
            _loggedAddress = _refused ? std::string("(refused)") : _avatarAddress;
            break;
        }
        case kAccountForgotPassword:
            _method = "POST";
            _json = true;
            _requestBody = "{}";
            _address = base + "/user/password/forgot?email=" + urlEscape(_email);
            _loggedAddress = _address;
            break;
        case kAccountRegistration:
            _method = "PUT";
            _json = true;
            // The password travels in the body here, so the address can be logged whole.
            _requestBody =
                "{\"email\":" + jsonString(_email) + ", \"password\":" + jsonString(_password) + "}";
            _address = base + "/user";
            _loggedAddress = _address;
            break;
        default:
            engine::logPrint(engine::LOG_ERROR, kTag, "request kind %d sends nothing", _kind);
            // A refused request still gets its worker and its poll, so the caller receives status
            // 0 through the usual callback and not from inside the factory.
            _refused = true;
            break;
    }
}

// ---- worker ---------------------------------------------------------------------------------

void AccountRequest::updateThred() {
    // Each way out of this method ends in publish(). Without that the status would stay -1 and the
    // poll would wait forever.
    if (_refused) {
        publish(0, std::string());
        return;
    }
    engine::logPrint(engine::LOG_DEBUG, kTag, "request: %s", _loggedAddress.c_str());
    long status = 0;
    std::string body;
    try {
        if (beforeExchangeForTesting) beforeExchangeForTesting(_address);
        const auto timeout = boost::posix_time::seconds(kTimeoutSeconds);
        httpclient::HttpClient client(httpclient::Method(_method), _address, timeout, timeout, timeout,
                                      kLineLimit);
        // The limit is 8 << 20, which is 8388608 bytes.
        client.setMaxBodySize(kMaxReplyBytes);
        if (_json) client.headersOut()->add("Content-Type", "application/json");
        if (client.method().hasBody()) {
            client.sendHeaders();  // connects: its failure keeps its own message
            client << _requestBody;
            client.flush();
            // A failed write is thrown so that it joins the connection errors below and becomes
            // status 0, a status after which achievements are retried.
            if (!client) throw std::runtime_error("Write failed");
        }
        status = client.getStatus();
        body = client.readBody();
    } catch (const std::exception& e) {
        // The exception text might quote the address, which can carry a password, so it is
        // redacted before logging.
        engine::logPrint(engine::LOG_ERROR, kTag, "Connection error: %s", redact(e.what()).c_str());
        // The status can already be 200 when reading the body fails. Resetting it keeps a cut-off
        // reply from being taken as a success.
        status = 0;
        body.clear();
    } catch (...) {
        // An exception that leaves a thread's function ends the process, so types not derived from
        // std::exception are caught as well.
        engine::logPrint(engine::LOG_ERROR, kTag, "Connection error throw 418");
        status = 0;
        body.clear();
    }
    publish(status, std::move(body));
}

void AccountRequest::publish(long status, std::string body) {
    // The three fields change under one lock, so the poll cannot see a new status together with an
    // old body.
    std::lock_guard<std::mutex> lock(_mutex);
    _replyBody = std::move(body);
    // Set whatever the outcome: a fresh achievement triggers a resend of the queue even when its
    // own exchange failed.
    _flush = _kind == kAccountAchievement;
    _status = status;
}

std::string AccountRequest::redact(const std::string& text) const {
    std::string out = text;
    // Covers the plain and the URL-escaped form, because addresses carry the escaped one. The
    // search resumes three characters on, behind the inserted stars: with secret ab, xaby becomes
    // x***y and the search continues at index 4. Without that step a password of one star would
    // match its own replacement endlessly.
    for (const std::string& secret :
         {_password, urlEscape(_password), _storedPassword, urlEscape(_storedPassword)}) {
        if (secret.empty()) continue;
        for (size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 3))
            out.replace(at, secret.size(), "***");
    }
    return out;
}

// Gives the status as published. A 200 whose body parseData() rejects still reads 200 here, while
// the callback gets 0.
long AccountRequest::status() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _status;
}

// ---- poll -----------------------------------------------------------------------------------

void AccountRequest::update(float) {
    if (_finished) return;
    long status;
    std::string body;
    bool flush;
    {
        // The result is copied out and the lock dropped before any effect runs. A callback may
        // call status(), which takes the same non-recursive mutex and would deadlock if it were
        // still held.
        std::lock_guard<std::mutex> lock(_mutex);
        if (_status == -1) return;
        status = _status;
        body = _replyBody;
        flush = _flush;
        _flush = false;
    }
    // Only 200 counts as success; any other status, 201 and 204 included, takes the error path. An
    // unusable 200 is turned into 0 here, before the code below chooses between the two.
    if (status == 200 && !parseData(body)) {
        status = 0;
        body.clear();
    }
    // The order of the next steps matters. The flush also comes before errors(), so a fresh
    // achievement that failed is queued afterwards and is not sent again at once by its own flush.
    const AchievementQueueItem item{_effectiveProfileId, _achievementId};
    // Removed before the flush, so the flush cannot resend what has just been sent.
    if (status == 200 && _deliver && isAchievementKind(_kind)) AchievementsQueue::shared()->remove(item);
    // A children refresh that succeeded shows the server is reachable again: resend the queue.
    if (flush || (status == 200 && _kind == kAccountChildrenRefresh)) doUnsendedAchievements();
    // Without delivery neither errors() nor the callback runs, so a failed achievement is not
    // queued. Effects already applied by parseData(), such as a saved children list or picture,
    // remain.
    if (!_deliver) {
        finish();
        return;
    }
    // Called before finish(), so the request passed to the callback still exists while it runs.
    Callback callback = _callback;
    if (status == 200) {
        if (_kind == kAccountChildrenAfterLogin) TovoAccountController::reloadIfExistsSomeInstance(true);
        // An avatar's bytes have already gone to its file, so the callback gets an empty body and
        // reads the picture from there.
        if (callback) callback(this, _kind == kAccountAvatar ? std::string() : body, 200);
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "error code: %ld (%zu bytes)", status, body.size());
        errors(status);
        if (callback) callback(this, std::string(), status);
    }
    finish();
}

void AccountRequest::finish() {
    _finished = true;
    // Covers the ways here that skip errors(), namely success and cancelled delivery, so the item
    // does not remain marked as being sent.
    if (_kind == kAccountQueuedAchievement)
        AchievementsQueue::shared()->release({_effectiveProfileId, _achievementId});
    if (_scheduler) _scheduler->unscheduleUpdate(engine::SchedulerTarget(this));
    _callback = nullptr;
    // Must stay the last statement, as it can run the destructor. The join there is short, because
    // the worker has already published.
    release();
}

void AccountRequest::errors(long status) {
    if (!isAchievementKind(_kind)) return;
    const AchievementQueueItem item{_effectiveProfileId, _achievementId};
    AchievementsQueue* queue = AchievementsQueue::shared();
    // Splits failures into temporary and final ones: after 503 the achievement is kept for a later
    // attempt, after 404 it is dropped. A queued one must also leave the queue, or every flush
    // would send it again.
    if (!isRetryStatus(status)) {
        engine::logPrint(engine::LOG_WARN, kTag, "achievement %s refused with %ld: dropped",
                         _achievementId.c_str(), status);
        if (_kind == kAccountQueuedAchievement) queue->remove(item);
        return;
    }
    if (_kind == kAccountAchievement) {
        engine::logPrint(engine::LOG_WARN, kTag, "error sending normal achievement - uuid: %s",
                         _effectiveProfileId.c_str());
        queue->add(item);
    } else {
        engine::logPrint(engine::LOG_WARN, kTag, "error sending quoe achievement - uuid: %s",
                         _effectiveProfileId.c_str());
        queue->release(item);  // stays queued for the next flush
    }
}

bool AccountRequest::isRetryStatus(long status) {
    switch (status) {
        case 0:
        case 403:
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504:
            return true;
        default:
            return false;
    }
}

bool AccountRequest::parseData(const std::string& body) {
    refreshMirror();
    NativeManager* native = NativeManager::shared();
    switch (_kind) {
        case kAccountLogin: {
            rapidjson::Document doc;
            doc.Parse(body.c_str(), body.size());
            // A malformed reply returns before anything is stored, so the previous login stays in
            // place.
            if (doc.HasParseError() || !doc.IsObject()) {
                engine::logPrint(engine::LOG_ERROR, kTag, "login reply is not a JSON object (%zu bytes)",
                                 body.size());
                return false;
            }
            // A cancelled login changes neither the stored login nor the points and requests no
            // bonus. It returns true because the reply itself was usable.
            if (!_deliver) {
                engine::logPrint(engine::LOG_INFO, kTag, "login cancelled: the reply is not stored");
                return true;
            }
            // Stored before the bonus request below is made, because that request reads the stored
            // login in prepare() and would otherwise go out with the previous one.
            if (!_email.empty() && !_password.empty()) {
                native->setLoginEmail(_email);
                native->setLoginPassword(_password);
                refreshMirror();
            }
            // The table may be absent or name no bonus; both skip the request. The sent check is
            // keyed by the e-mail, so each account is considered separately.
            const Achievements* table = Shared::getAchievements();
            if (table && !table->bonusAchievement.empty() &&
                !AchievementsSended::shared()->isSended({_email, table->bonusAchievement}))
                achievementRequestForUUID(kFamilyProfileId, table->bonusAchievement);
            // Points are optional: {"points":120} stores 120, while a missing member, a string or
            // a fraction is ignored and the login still succeeds.
            auto points = doc.FindMember("points");
            if (points != doc.MemberEnd() && points->value.IsInt()) {
                Shared::setPointsForUUID(points->value.GetInt(), _email);
                engine::logPrint(engine::LOG_DEBUG, kTag, "family points: %d", points->value.GetInt());
            }
            return true;
        }
        case kAccountChildrenAfterLogin:
        case kAccountChildrenRefresh: {
            rapidjson::Document doc;
            doc.Parse(body.c_str(), body.size());
            // HasMember comes before the [] access, since RapidJSON asserts when a member looked
            // up that way does not exist.
            if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("children") ||
                !doc["children"].IsArray()) {
                // The saved list stays as it was.
                engine::logPrint(engine::LOG_ERROR, kTag, "children reply is not a children list (%zu bytes)",
                                 body.size());
                return false;
            }
            engine::logPrint(engine::LOG_DEBUG, kTag, "accounts - childs reloaded");
            // The whole reply is saved, not just the array. The cached data is invalidated after
            // the write, so that a reload reads the new list.
            saveToFile(childrenFilePath(native->getLoginEmail()), body);
            TovoAccountController::invalidateData();
            return true;
        }
        case kAccountAvatar:
            // An empty reply counts as a failure, so it cannot replace an existing picture with an
            // empty file.
            if (body.empty()) {
                engine::logPrint(engine::LOG_ERROR, kTag, "avatar reply is empty");
                return false;
            }
            saveToFile(_avatarFile, body);
            return true;
        case kAccountAchievement:
            engine::logPrint(engine::LOG_DEBUG, kTag, "achievement - normal ok - %s", _achievementId.c_str());
            return true;
        case kAccountQueuedAchievement:
            engine::logPrint(engine::LOG_DEBUG, kTag, "achievement - from quoe ok - %s",
                             _achievementId.c_str());
            return true;
        // Password mails and registrations have no effects of their own here; the callback gets
        // the body. A registration does not store the new login.
        default:
            return true;
    }
}

// ---- retry queue ----------------------------------------------------------------------------

void AccountRequest::doUnsendedAchievements() {
    // The loop relies on get() not handing out an item again until it is released or removed;
    // otherwise it would not end. Each item gets its own request and worker thread.
    AchievementsQueue* queue = AchievementsQueue::shared();
    AchievementQueueItem item;
    while (queue->get(item)) achievementRequestForUUID(item.profileId, item.achievementName);
}

// ---- login state ----------------------------------------------------------------------------

bool AccountRequest::isLoggedIn() {
    const bool loggedIn = !Shared::getLoginEmail().empty() && !Shared::getLoginPassword().empty();
    VqLocalytics::setDimension(loggedIn ? "Registered" : "Unregistered", 3);
    return loggedIn;
}

bool AccountRequest::isRealLoggedIn() {
    NativeManager* native = NativeManager::shared();
    const bool loggedIn = !native->getLoginEmail().empty() && !native->getLoginPassword().empty();
    VqLocalytics::setDimension(loggedIn ? "Registered" : "Unregistered", 3);
    return loggedIn;
}

void AccountRequest::logout() {
    NativeManager* native = NativeManager::shared();
    // The children (names, birthdays) of the account that leaves are not kept on the device.
    const std::vector<std::string> emails = {native->getLoginEmail(), Shared::getLoginEmail()};
    Shared::resetSelectedProfileId();
    // The e-mails had to be read before this point, because they name the files to delete. Both
    // sources are used since the two logins can differ.
    native->setLoginEmail("");
    native->setLoginPassword("");
    refreshMirror();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    for (const std::string& email : emails) {
        // If both e-mails are equal, the second pass finds the file gone and skips it without
        // logging an error. An empty e-mail is skipped too.
        const std::string path = childrenFilePath(email);
        if (!email.empty() && files->isFileExist(path) && !files->removeFile(path))
            engine::logPrint(engine::LOG_ERROR, kTag, "the children file could not be deleted");
    }
    // Comes last, so the picker is rebuilt from the emptied login.
    TovoAccountController::reloadIfExistsSomeInstance(true);
}

// Unlike logout(), this leaves the saved children files in place and does not rebuild the profile
// picker.
void AccountRequest::cancelLogin() {
    NativeManager* native = NativeManager::shared();
    native->setLoginEmail("");
    native->setLoginPassword("");
    refreshMirror();
    Shared::setSelectedProfileId("");
}

// ---- files ----------------------------------------------------------------------------------

bool AccountRequest::saveToFile(const std::string& path, const std::string& content) {
    // The engine call takes the content first and the path second, the reverse of this method. The
    // log gives only the size, as the content can hold personal data.
    if (!engine::FileUtils::getInstance()->writeStringToFile(content, path)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "account file not written (%zu bytes)", content.size());
        return false;
    }
    return true;
}

std::string AccountRequest::getFromFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    // An unreadable file and an empty one both give "", so callers cannot tell them apart.
    if (!engine::FileUtils::getInstance()->readFile(path, bytes)) return std::string();
    std::string text;
    text.reserve(bytes.size());
    // Drops each byte 13, so "a\r\nb" comes back as "a\nb". This suits text only: a picture read
    // this way would lose bytes.
    for (unsigned char c : bytes)
        if (c != 13) text += static_cast<char>(c);
    return text;
}

namespace {
// The class of "SHA256.h", not the TLS library's function of the same name.
std::string digest(const std::string& text) {
    // The word "class" is required here, since the TLS library's function hides the class name in
    // a plain lookup.
    class SHA256 hasher;
    return hasher(text);
}
}  // namespace

// The e-mail is hashed exactly as given, so two spellings that differ only in case lead to two
// files. The prefix keeps these files apart from the avatars, which share the folder.
std::string AccountRequest::childrenFilePath(const std::string& email) {
    return engine::FileUtils::getInstance()->getWritablePath() + "kids-" + digest(email) + ".dat";
}

std::string AccountRequest::avatarFilePath(const std::string& uuid) {
    return engine::FileUtils::getInstance()->getWritablePath() + "avatar-" + digest(uuid) + ".dat";
}

bool AccountRequest::isFetchableAddress(const std::string& address) {
    if (address.compare(0, 7, "http://") != 0 && address.compare(0, 8, "https://") != 0) return false;
    for (unsigned char c : address)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

// ---- diagnostics ----------------------------------------------------------------------------

int AccountRequest::achievementRequestCount() {
    return g_achievementRequests;
}

// Reads the set without a lock, so it belongs on the main thread, where requests are created and
// released.
std::size_t AccountRequest::liveCount() {
    return liveRequests().size();
}

}  // namespace vq
