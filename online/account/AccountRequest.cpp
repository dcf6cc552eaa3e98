#include "account/AccountRequest.h"

#include "Shared.h"
#include "VqLocalytics.h"
#include "engine/Log.h"

namespace vq {

namespace {
int g_achievementRequests = 0;
}

bool AccountRequest::isLoggedIn() {
    const bool loggedIn = !Shared::getLoginEmail().empty() && !Shared::getLoginPassword().empty();
    VqLocalytics::setDimension(loggedIn ? "Registered" : "Unregistered", 3);
    return loggedIn;
}

std::shared_ptr<AccountRequest> AccountRequest::achievementRequest(const std::string& achievementId) {
    if (achievementId.empty()) return nullptr;
    ++g_achievementRequests;
    // The HTTP account client is not part of this build: the request cannot start.
    engine::logPrint(engine::LOG_WARN, "Account", "achievement request %s not sent: no account client",
                     achievementId.c_str());
    return nullptr;
}

int AccountRequest::achievementRequestCount() { return g_achievementRequests; }

}  // namespace vq
