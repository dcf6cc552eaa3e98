#pragma once
// One call to the account server. The factories start the call on a worker thread; the result
// reaches the caller on the main thread (status -1 pending, 0 no connection, else HTTP status).

#include <functional>
#include <memory>
#include <string>

namespace vq {

class AccountRequest {
public:
    using Callback = std::function<void(AccountRequest* request, const std::string& body, int status)>;

    // True when both the login e-mail and password of `vq::Shared` are non-empty; sets analytics
    // dimension 3 to "Registered" or "Unregistered".
    static bool isLoggedIn();
    // Creates and starts an achievement request for the selected profile ("UUID_FAMILY" without
    // child profiles). None for an empty id or when the request cannot start.
    static std::shared_ptr<AccountRequest> achievementRequest(const std::string& achievementId);

    const std::string& profileId() const { return _profileId; }
    const std::string& achievementId() const { return _achievementId; }
    int status() const { return _status; }

    // Achievement requests made in this process (diagnostics and tests).
    static int achievementRequestCount();

private:
    std::string _profileId;
    std::string _achievementId;
    int _status = -1;
};

}  // namespace vq
