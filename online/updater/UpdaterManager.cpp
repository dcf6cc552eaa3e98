#include "updater/UpdaterManager.h"

#include "engine/Log.h"

namespace vq {

UpdaterManager* UpdaterManager::create(const std::string& gameId, engine::Node* parent, bool languageChanged,
                                       bool additionalContent, bool autoStart, const std::string& language) {
    auto* node = new UpdaterManager();
    if (!node->init()) {
        delete node;
        return nullptr;
    }
    node->autorelease();
    node->_gameId = gameId;
    node->_languageChanged = languageChanged;
    node->_additionalContent = additionalContent;
    node->_autoStart = autoStart;
    node->_language = language;
    (void)parent;
    return node;
}

void UpdaterManager::update() {
    // Without the update service this is the no-connection path: the updater gives up (cancel
    // callback), then the flow ends (end callback). Nothing was installed, so the search paths stay.
    engine::logPrint(engine::LOG_INFO, "Updater", "update of \"%s\": no update service, giving up", _gameId.c_str());
    retain();  // a callback may remove this node from its parent
    if (_onCancel) {
        std::function<void()> cancel = _onCancel;
        cancel();
    }
    if (_callback) {
        std::function<void()> callback = _callback;
        callback();
    }
    release();
}

}  // namespace vq
