#pragma once
// The node that runs the content updater for a game id with its dialogs. The caller adds it as a
// child and starts it with `update`.

#include <functional>
#include <string>

#include "engine/Node.h"

namespace vq {

class UpdaterManager : public engine::Node {
public:
    // `additionalContent` selects the dialogs' additional-content mode, `autoStart` downloads
    // without asking; an empty `language` means the current one. Autoreleased; null on failure.
    static UpdaterManager* create(const std::string& gameId, engine::Node* parent, bool languageChanged,
                                  bool additionalContent, bool autoStart, const std::string& language);
    // Run when the updater flow ends (also after the no-connection path).
    void setCallback(std::function<void()> callback) { _callback = std::move(callback); }
    // Run when the user cancels or the updater gives up for want of a connection.
    void setOnCancelCallback(std::function<void()> callback) { _onCancel = std::move(callback); }
    // Starts the check. Without the update service it takes the no-connection path at once: the
    // cancel callback, then the end callback.
    void update();

    const std::string& gameId() const { return _gameId; }

private:
    std::string _gameId;
    std::string _language;
    bool _languageChanged = false;
    bool _additionalContent = false;
    bool _autoStart = false;
    std::function<void()> _callback;
    std::function<void()> _onCancel;
};

}  // namespace vq
