#pragma once
// One exchange with the family account server: a login, the children list, one achievement, a
// forgotten-password mail, a registration or one avatar picture.
//
// A factory creates the request, starts its worker thread (the HTTPS exchange only) and schedules
// its per-frame poll on the engine's scheduler. The worker publishes status, reply body and flush
// flag under the request's lock; the poll, on the main thread, applies every effect of the reply
// (stored login, points, saved files, the retry queue, follow-up requests) and then calls the
// callback with (request, body, status). Status: -1 pending; 0 no usable reply (no connection,
// time-out, TLS failure, malformed reply); otherwise the HTTP status.
//
// Ownership: a request owns itself until its poll has delivered, then releases itself. A caller
// may keep the returned pointer only to clear the deliver flag, and must forget it no later than
// in its callback.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "engine/Ref.h"

namespace engine {
class Scheduler;
}

namespace vq {

// The request kinds; any other number sends nothing and finishes with status 0.
enum AccountRequestKind : int {
    kAccountLogin = 1001,
    kAccountAchievement = 1004,
    kAccountChildrenAfterLogin = 1005,
    kAccountAvatar = 1006,
    kAccountChildrenRefresh = 1007,
    kAccountQueuedAchievement = 1008,
    kAccountForgotPassword = 1009,
    kAccountRegistration = 1010,
};

class AccountRequest : public engine::Ref {
  public:
    // (this request, reply body or "", status).
    using Callback = std::function<void(AccountRequest* request, const std::string& body, long status)>;

    // The profile id that stands for the whole family (an account without child profiles).
    static constexpr const char* kFamilyProfileId = "UUID_FAMILY";
    // The settings key that overrides `api` (the server's base address, e.g. "https://host/api").
    static constexpr const char* kApiSettingsKey = "AccountServerApi";
    // Time-out of each connect, read and write step, in seconds.
    static constexpr int kTimeoutSeconds = 5;
    // Longest status or header line accepted, and the largest reply body, in bytes.
    static constexpr unsigned kLineLimit = 65536;
    static constexpr std::size_t kMaxReplyBytes = 8u << 20;

    // The server's base address; every request path is appended to it. The settings entry
    // `kApiSettingsKey`, when not empty, wins.
    static std::string api;
    // The base address the next request uses.
    static std::string baseAddress();

    // ---- factories: each returns the started request (owned by itself) ---------------------
    static AccountRequest* loginRequest(Callback callback, const std::string& email,
                                        const std::string& password);
    // An achievement earned now, for the selected profile ("UUID_FAMILY" without child profiles).
    // Null for an empty id.
    static AccountRequest* achievementRequest(const std::string& achievementId);
    // The resend of a queued achievement.
    static AccountRequest* achievementRequestForUUID(const std::string& profileId,
                                                     const std::string& achievementId);
    static AccountRequest* forgotRequest(Callback callback, const std::string& email);
    static AccountRequest* registrationRequest(Callback callback, const std::string& email,
                                               const std::string& password);
    // Downloads the picture at `address` (http or https only; control characters refused: such a
    // request finishes with status 0 without any traffic) into `filePath`, which must lie in the
    // writable folder (see avatarFilePath).
    static AccountRequest* getpngRequest(Callback callback, const std::string& address,
                                         const std::string& filePath);
    // Any kind with nothing stored (the children lists 1005 and 1007).
    static AccountRequest* create(Callback callback, int kind);

    // Takes the callback and kind, starts the worker and schedules the poll. True.
    bool init(Callback callback, int kind);

    // ---- login state -------------------------------------------------------------------------
    // Both the login e-mail and password of `vq::Shared` are non-empty; sets analytics dimension 3
    // to "Registered" or "Unregistered".
    static bool isLoggedIn();
    // The same test on the persistent login.
    static bool isRealLoggedIn();
    // Resets the selected profile, empties the persistent login and its mirror, deletes the
    // children file of the account that logs out, and rebuilds a live profile picker.
    static void logout();
    // Empties the persistent login and its mirror and the selected profile id.
    static void cancelLogin();

    // ---- files -------------------------------------------------------------------------------
    // Replaces the file's content (temporary file and rename). False (logged) on failure.
    static bool saveToFile(const std::string& path, const std::string& content);
    // The file's content without carriage returns; "" when it cannot be read.
    static std::string getFromFile(const std::string& path);
    // The saved children list of an account: a name derived from the e-mail (a digest), so that
    // no e-mail can name another path or file.
    static std::string childrenFilePath(const std::string& email);
    // The downloaded avatar picture of a profile, named the same way from its uuid.
    static std::string avatarFilePath(const std::string& uuid);
    // Whether `address` may be fetched as an avatar: "http://" or "https://" and no control
    // character, space or DEL.
    static bool isFetchableAddress(const std::string& address);

    // ---- retry queue -------------------------------------------------------------------------
    // Resends every queued achievement that is not already being resent (kind 1008 each).
    static void doUnsendedAchievements();
    // Statuses after which a failed achievement stays queued: 0, 403, 408, 429, 500, 502, 503, 504.
    static bool isRetryStatus(long status);

    // ---- the request -------------------------------------------------------------------------
    // Clearing it cancels delivery: the poll then applies only the effects that do not depend on
    // the caller (a login is not stored) and calls no callback.
    void setDeliver(bool deliver) { _deliver = deliver; }
    bool deliver() const { return _deliver; }
    int kind() const { return _kind; }
    long status() const;
    const std::string& achievementId() const { return _achievementId; }
    const std::string& profileId() const { return _profileId; }
    // Kinds 1004 and 1008: the profile id sent and used for the retry queue.
    const std::string& effectiveProfileId() const { return _effectiveProfileId; }

    // Achievement requests (kind 1004) made in this process, and requests not yet released
    // (diagnostics and tests).
    static int achievementRequestCount();
    static std::size_t liveCount();
    // Tests only: called on the worker right before an exchange with its full address (the
    // password included); whatever it throws ends the exchange as a connection error would. Set
    // it while no request runs.
    static std::function<void(const std::string& address)> beforeExchangeForTesting;

    AccountRequest(const AccountRequest&) = delete;
    AccountRequest& operator=(const AccountRequest&) = delete;

  private:
    // Joins the worker thread on destruction.
    class Thread {
      public:
        Thread() = default;
        ~Thread();
        void start(std::function<void()> fn) { _thread = std::thread(std::move(fn)); }
        // Waits for the thread (logged); nothing when none runs.
        void join();
        Thread(const Thread&) = delete;
        Thread& operator=(const Thread&) = delete;

      private:
        std::thread _thread;
    };

    AccountRequest();
    ~AccountRequest() override;

    void prepare(const std::string& selectedProfileId);
    void updateThred();
    // The reply effects of a 200; false when the reply is unusable (kept as a failure, status 0).
    bool parseData(const std::string& body);
    void errors(long status);
    void update(float dt);
    void finish();
    void publish(long status, std::string body);
    // The text with every occurrence of the passwords in flight replaced by "***".
    std::string redact(const std::string& text) const;

    int _kind = 0;
    std::string _replyBody;
    bool _deliver = true;
    std::string _requestBody;
    Thread _worker;
    long _status = -1;
    bool _flush = false;
    std::string _avatarAddress;
    std::string _avatarFile;
    std::string _achievementId;
    std::string _profileId;
    std::string _email;
    std::string _password;
    Callback _callback;
    std::string _effectiveProfileId;
    mutable std::mutex _mutex;  // guards _status, _replyBody and _flush
    engine::RefPtr<engine::Scheduler> _scheduler;

    // Fixed before the worker starts; read by it.
    std::string _method;
    std::string _address;
    std::string _loggedAddress;
    std::string _storedPassword;
    bool _json = false;
    bool _refused = false;
    bool _finished = false;
};

}  // namespace vq
