#pragma once
// The foreground content updater: `UpdaterWrapper` holds the one foreground updater and its run
// thread; `UpdaterManager` is the invisible node that a scene adds to check a game's content, run
// the update, show the updater dialogs and call its creator back. Main thread, except where said.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <boost/thread/thread.hpp>

#include "KeyController.h"
#include "core/Translator.h"
#include "engine/Node.h"
#include "engine/Ref.h"
#include "updater/Updater.h"
#include "updater/UpdaterDialog.h"

namespace vq {

class UpdaterManager;

// The foreground updater (static members only).
class UpdaterWrapper {
public:
    using StateValue = std::pair<Updater::State, double>;

    // Makes the foreground updater (replacing the previous one) for game + "/" + getLang() +
    // "/android" under <writable folder>/assets, on the test server with debug flag 8. Throws what
    // the updater's constructor throws.
    static void set(const std::string& gameId, bool additionalContent);
    static void setLang(const std::string& language) { _language = language; }
    // The stored language, or the current one when none is stored.
    static std::string getLang();
    // <engine's writable folder>/assets.
    static std::string root();

    // Starts the run of the foreground updater on its own thread and schedules `manager`'s poll for
    // every frame. Throws std::runtime_error "Updater thread already active" while a run's thread
    // exists, and "No updater" without a foreground updater.
    static void update(UpdaterManager* manager, bool confirmed);
    // The latest state and fraction; (0, 0) when nothing was reported.
    static StateValue state();
    // The run's progress callback (run thread).
    static void callback(Updater::State state, double fraction);
    static void confirm();
    // Aborts and interrupts the run, joins it (`done`) and drops the updater.
    static void abort();
    // Joins the run's thread, stops the poll, clears the state and rebuilds the search paths.
    static void done();

    static std::shared_ptr<Updater> updater() { return _updater; }
    static bool running() { return static_cast<bool>(_thread); }
    // Forgets the poll of a manager that goes away.
    static void forgetManager(const UpdaterManager* manager);

private:
    static StateValue _state;
    static std::mutex _lock;
    static std::shared_ptr<Updater> _updater;
    static std::shared_ptr<boost::thread> _thread;
    static std::function<void()> _unschedule;
    static const UpdaterManager* _polled;
    static std::string _language;
};

class UpdaterManager : public engine::Node, public KeyDelegate {
public:
    using Callback = std::function<void()>;

    // A manager for `gameId` ("band"). `notice`: show a notice when the server has no content yet;
    // `additionalContent`: the additional-content downloader; `gate`: the creator passes through
    // the cancel callback; an empty `language` means the current one. Makes the foreground updater
    // at once; its errors (folders, id) come out of here. Autoreleased; the creator adds it to
    // `holder`.
    static UpdaterManager* create(const std::string& gameId, engine::Node* holder, bool notice,
                                  bool additionalContent, bool gate, const std::string& language);
    ~UpdaterManager() override;

    // The flow ended (declined, no connection without a dialog, completion dialog closed).
    void setCallback(Callback callback) { _endCallback = std::move(callback); }
    // Close buttons, and with the gate flag the end of the run and the error dialogs.
    void setOnCancelCallback(Callback callback) { _cancelCallback = std::move(callback); }
    void setOnSuccessCallback(Callback callback) { _successCallback = std::move(callback); }
    void setOnLoadedCallback(Callback callback) { _loadedCallback = std::move(callback); }
    void setDownloadedCallback(std::function<void()> callback) { _downloadedCallback = std::move(callback); }
    void setLocalyticsInfo(const std::string& place) { _place = place; }

    // Starts the check; the run asks before downloading.
    void update();
    // Starts the check with the progress dialog at once; the run does not ask.
    void downloadDirectly();

    // Dialog handlers.
    void checkInternetConnection(bool retry, bool confirmed);
    void confirmDownload(bool yes);
    void downloadConfirmed(bool yes);
    void startDownloadContent();
    void dialogClosedByBtn(const std::string& place);
    void closeDialogCallback();
    void closeDialog(StandardDialog* dialog);
    // The per-frame poll of the run's state; `dt` is ignored.
    void updateProgress(float dt);

    void onExitTransitionDidStart() override;

    const std::string& gameId() const { return _gameId; }
    const std::string& language() const { return _language; }
    UpdaterDialog* currentDialog() const { return _dialog; }
    bool dialogShown() const { return _dialogShown; }

protected:
    UpdaterManager() = default;

private:
    // Makes, keeps and opens a dialog; null when it cannot be made.
    UpdaterDialog* showDialog(MessageType kind, const UpdaterDialog::ResultCallback& result,
                              const Translator::Result& text, bool downloader);
    void closeShownDialog();
    void forgetDialog();
    void run(const Callback& callback);
    void tagAdditional(const std::string& action);
    // Presses the dialog's close button after 3 s unless it closed before.
    void autoClose(UpdaterDialog* dialog);
    Translator::Result defaultText(const std::string& key) const;

    std::string _gameId;
    std::string _language;
    bool _defaultLanguage = true;
    UpdaterDialog* _dialog = nullptr;
    engine::RefPtr<StandardDialog> _dialogRef;  // keeps the shown dialog alive while it is shown
    Callback _endCallback, _cancelCallback, _successCallback, _loadedCallback;
    std::function<void()> _downloadedCallback;
    bool _dialogShown = false;
    bool _notice = false;
    bool _additionalContent = false;
    bool _gate = false;
    std::string _place;
};

}  // namespace vq
