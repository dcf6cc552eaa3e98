#include "account/TovoAccountController.h"

#include "engine/Log.h"

namespace vq {

namespace {

std::function<void()> g_gotoMenuCallback;
int g_reloadCount = 0;

}  // namespace

void TovoAccountController::reloadIfExistsSomeInstanceOnline() {
    // Without the account client there is no saved account data to compare and no server to ask:
    // the stored login and profile stay as they are.
    ++g_reloadCount;
    engine::logPrint(engine::LOG_DEBUG, "Account", "account re-check: no account client, saved data kept");
}

void TovoAccountController::setGotoMenuCallback(std::function<void()> callback) {
    g_gotoMenuCallback = std::move(callback);
    engine::logPrint(engine::LOG_DEBUG, "Account", "go-to-menu callback %s", g_gotoMenuCallback ? "stored" : "cleared");
}

std::function<void()> TovoAccountController::getGotoMenuCallback() { return g_gotoMenuCallback; }

Kid TovoAccountController::getKidStructForUUID(const std::string&) { return Kid(); }

engine::Sprite* TovoAccountController::getSpriteFromUUID(const std::string&, int) { return nullptr; }

void TovoAccountController::openGtwSafe(const std::string& target) {
    engine::logPrint(engine::LOG_WARN, "Account", "openGtwSafe(%s): needs the parental gate", target.c_str());
}

void TovoAccountController::gotoLoginDialog(engine::Node*) {
    engine::logPrint(engine::LOG_WARN, "Account", "gotoLoginDialog: needs the login dialog");
}

int TovoAccountController::reloadCount() { return g_reloadCount; }

}  // namespace vq
