/*
 * Runs a game's content update on one background thread and turns its progress into dialogs on the
 * main thread. The run reports a state and a fraction, which are stored under a mutex; a per-frame
 * poll on the manager node reads them and picks the dialog, analytics event and creator callback
 * for that state. Dialog answers travel back as confirm or abort on the shared updater. The
 * updater and its thread are static, so one run exists at a time, and create() must have made an
 * updater before a check can start one. Finished and failed runs are joined before their result is
 * shown.
 */
#include "updater/UpdaterManager.h"

#include <stdexcept>

#include "Shared.h"
#include "Utils.h"
#include "VqLocalytics.h"
#include "engine/ActionInstant.h"
#include "engine/ActionInterval.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Settings.h"

namespace vq {

namespace {
const char* const kTag = "Updater";
// update() schedules the poll under this key and the stored _unschedule closure removes it by the
// same key, so both must use this constant.
const char* const kPollKey = "vqUpdaterPoll";
const char* const kAdditionalEvent = "Additional content downloader";
}  // namespace

// ---- wrapper -----------------------------------------------------------------------------------

UpdaterWrapper::StateValue UpdaterWrapper::_state{Updater::STATE_NONE, 0.0};
// Guards _state alone, the one member that the run's thread writes. The other statics are used
// without a lock and so belong to the main thread.
std::mutex UpdaterWrapper::_lock;
std::shared_ptr<Updater> UpdaterWrapper::_updater;
std::shared_ptr<boost::thread> UpdaterWrapper::_thread;
// Holds a raw manager pointer in its closure, so it must be emptied before that manager is
// destroyed; forgetManager() does this from the manager's destructor.
std::function<void()> UpdaterWrapper::_unschedule;
const UpdaterManager* UpdaterWrapper::_polled = nullptr;
std::string UpdaterWrapper::_language;

std::string UpdaterWrapper::getLang() { return _language.empty() ? Shared::langString : _language; }

// Adds the slash when it is missing: "/data/files" and "/data/files/" both give
// "/data/files/assets".
std::string UpdaterWrapper::root() {
    std::string folder = engine::FileUtils::getInstance()->getWritablePath();
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + "assets";
}

// For game "band" and language "en" the updater gets the path "band/en/android". The language is
// read here, once, so setLang() has to come before set(); a later setLang() does not change an
// existing updater.
void UpdaterWrapper::set(const std::string& gameId, bool additionalContent) {
    _updater = std::make_shared<Updater>(UpdaterServer::current(), gameId + "/" + getLang() + "/android", root(),
                                         additionalContent);
}

// Both checks come before any change, so a refused start leaves the state, thread and poll of an
// active run as they were.
void UpdaterWrapper::update(UpdaterManager* manager, bool confirmed) {
    if (_thread) throw std::runtime_error("Updater thread already active");
    if (!_updater) throw std::runtime_error("No updater");
    {
        // Cleared before the thread starts: done afterwards, it could wipe out the new run's first
        // report.
        std::lock_guard<std::mutex> guard(_lock);
        _state = StateValue(Updater::STATE_NONE, 0.0);
    }
    // The thread holds its own reference: replacing or dropping the wrapper's updater never
    // destroys a running one.
    std::shared_ptr<Updater> updater = _updater;
    _thread = std::make_shared<boost::thread>([updater, confirmed] {
        runBackgroundTask([&] { updater->update(&UpdaterWrapper::callback, confirmed, false); });
    });
    manager->schedule([manager](float dt) { manager->updateProgress(dt); }, kPollKey);
    _polled = manager;
    _unschedule = [manager] { manager->unschedule(kPollKey); };
}

// Returns the pair as a copy made under the lock, so a state is read together with the fraction
// that was reported with it.
UpdaterWrapper::StateValue UpdaterWrapper::state() {
    std::lock_guard<std::mutex> guard(_lock);
    return _state;
}

// Keeps just the latest report. When the run reports 0.2 and then 0.3 between two polls, the
// manager sees 0.3, so nothing may depend on seeing each step.
void UpdaterWrapper::callback(Updater::State state, double fraction) {
    std::lock_guard<std::mutex> guard(_lock);
    _state = StateValue(state, fraction);
}

void UpdaterWrapper::confirm() {
    if (_updater) _updater->confirm();
}

// The updater is told to stop and the thread is interrupted before done() joins it; joining first
// would block the main thread until the run ended by itself. Without a thread, done() is skipped
// and the search paths stay as they are, so a repeated call has no further effect.
void UpdaterWrapper::abort() {
    if (_updater) _updater->abort();
    if (_thread) {
        _thread->interrupt();
        done();
    }
    _updater.reset();
}

// Blocks the caller until the run has returned, so it is called once the run has reported its end
// or has been told to stop.
void UpdaterWrapper::done() {
    if (_thread) {
        _thread->join();
        _thread.reset();
    }
    if (_unschedule) {
        // Moved to a local first, so the member is already empty while the closure runs and the
        // poll is removed once.
        std::function<void()> unschedule = std::move(_unschedule);
        _unschedule = nullptr;
        unschedule();
    }
    _polled = nullptr;
    {
        // Cleared after the join, when the run can no longer report; otherwise a late report could
        // survive into the next run.
        std::lock_guard<std::mutex> guard(_lock);
        _state = StateValue(Updater::STATE_NONE, 0.0);
    }
    // New files are found from now on.
    Shared::initSearchPaths(getLang());
}

// Runs for each manager that is destroyed, so it compares first: a manager that is not being
// polled must not drop the poll of another one. It leaves the thread alone; stopping that is the
// task of abort().
void UpdaterWrapper::forgetManager(const UpdaterManager* manager) {
    if (_polled == manager) {
        _unschedule = nullptr;
        _polled = nullptr;
    }
}

// ---- manager -----------------------------------------------------------------------------------

UpdaterManager* UpdaterManager::create(const std::string& gameId, engine::Node* holder, bool notice,
                                       bool additionalContent, bool gate, const std::string& language) {
    (void)holder;  // the creator adds the manager to it
    auto* manager = new UpdaterManager();
    if (!manager->init()) {
        delete manager;
        return nullptr;
    }
    manager->autorelease();
    manager->_gameId = gameId;
    manager->_notice = notice;
    manager->_additionalContent = additionalContent;
    manager->_gate = gate;
    // Depends on the argument being empty, not on the language itself: passing the current
    // language explicitly counts as not default, and defaultText() then returns the empty result.
    manager->_defaultLanguage = language.empty();
    manager->_language = language.empty() ? Shared::langString : language;
    // Must precede set(), which builds the content path from this language. An empty string is
    // passed on as it is, and getLang() resolves it to the current language.
    UpdaterWrapper::setLang(language);
    try {
        UpdaterWrapper::set(gameId, additionalContent);
    } catch (const std::exception& e) {
        // The creators take a null manager as "no update": they go on without one.
        engine::logPrint(engine::LOG_ERROR, kTag, "no updater for \"%s\": %s", gameId.c_str(), e.what());
        // The manager is already autoreleased, so it is left to the pool; deleting it here as well
        // would free it twice.
        return nullptr;
    }
    return manager;
}

UpdaterManager::~UpdaterManager() { UpdaterWrapper::forgetManager(this); }

// Calls a copy, because the callback may replace the member or remove the manager while it is
// still running. An empty callback does nothing.
void UpdaterManager::run(const Callback& callback) {
    if (callback) {
        Callback copy = callback;
        copy();
    }
}

Translator::Result UpdaterManager::defaultText(const std::string& key) const {
    return _defaultLanguage ? tr[key] : Translator::emptyResult;
}

// Reads the counter at the time of the call. The poll raises it before tagging "1_opened", so with
// a counter of 0 the first question is sent with "viewed" 1, and the later steps of that flow read
// the raised value too.
void UpdaterManager::tagAdditional(const std::string& action) {
    const int viewed = engine::Settings::getInstance()->getIntegerForKey("pages_visited_counter", 0);
    VqLocalytics::tagEvent(kAdditionalEvent,
                           std::map<std::string, std::string>{{"where", _place}, {"action", action},
                                                              {"viewed", std::to_string(viewed)}});
}

// Makes and remembers the dialog but does not open it: callers first attach their close callbacks
// and then call open(). On failure the previously remembered dialog stays in place.
UpdaterDialog* UpdaterManager::showDialog(MessageType kind, const UpdaterDialog::ResultCallback& result,
                                          const Translator::Result& text, bool downloader) {
    UpdaterDialog* dialog = UpdaterDialog::create(kind, result, text, downloader);
    if (!dialog) {
        engine::logPrint(engine::LOG_ERROR, kTag, "updater dialog of kind %d could not be made", kind);
        return nullptr;
    }
    _dialog = dialog;
    _dialogRef.reset(dialog->dialog());
    return dialog;
}

// Lets go of the dialog without closing it. Both members are cleared together, since the raw
// _dialog pointer relies on _dialogRef to keep its object alive.
void UpdaterManager::forgetDialog() {
    _dialog = nullptr;
    _dialogRef.reset();
}

// Forgets the dialog before closing it. The progress dialogs' close callback compares _dialog with
// its own dialog, so a close from here no longer matches and is not taken for the user cancelling
// the download. The local reference keeps the dialog alive through close().
void UpdaterManager::closeShownDialog() {
    if (!_dialog) return;
    engine::RefPtr<StandardDialog> dialog = _dialogRef;
    forgetDialog();
    dialog->close();
}

// The captured reference keeps the dialog alive for the 3 seconds, and a missing parent tells that
// it has already left the screen. It goes through onCloseButton() instead of close() so that the
// close-button callback runs as if the user had pressed it.
void UpdaterManager::autoClose(UpdaterDialog* dialog) {
    engine::RefPtr<StandardDialog> ref(dialog->dialog());
    scheduleOnce(
        [ref](float) {
            if (ref->getParent()) ref->onCloseButton();
        },
        3.0f, "vqUpdaterAutoClose");
}

void UpdaterManager::update() {
    engine::logPrint(engine::LOG_INFO, kTag, "update of \"%s\" (%s)", _gameId.c_str(), _language.c_str());
    _dialogShown = false;
    checkInternetConnection(true, false);
}

void UpdaterManager::downloadDirectly() {
    _dialogShown = true;
    checkInternetConnection(true, true);
}

// Serves both as the start of a check and as the answer handler of the retry dialogs: false means
// the user declined, and the flow ends. The self reference keeps the manager alive when a callback
// removes it from its parent.
void UpdaterManager::checkInternetConnection(bool retry, bool confirmed) {
    engine::RefPtr<UpdaterManager> self(this);
    if (!retry) {
        run(_endCallback);
        return;
    }
    if (connectedToNetwork()) {
        if (_dialogShown) {
            if (_additionalContent) {
                startDownloadContent();
            } else if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kProgress,
                                                          [this](bool yes) { confirmDownload(yes); },
                                                          defaultText("UPDATER_DOWNLOADING"), false)) {
                StandardDialog* shown = dialog->dialog();
                shown->setCloseCallback([this, dialog] {
                    // Matches only while this dialog is still the remembered one, so it tells a
                    // close by the user from a close by the manager.
                    if (_dialog == dialog) closeDialogCallback();
                });
                shown->open();
            }
            // A progress dialog stands for consent, so the run starts confirmed even if the caller
            // passed false.
            confirmed = true;
        }
        try {
            UpdaterWrapper::update(this, confirmed);
        } catch (const std::exception& e) {
            engine::logPrint(engine::LOG_WARN, kTag, "update not started: %s", e.what());
        }
        return;
    }
    // Carries the confirmed flag along, so a retry after downloadDirectly() still starts without a
    // question.
    const auto recheck = [this, confirmed](bool answer) { checkInternetConnection(answer, confirmed); };
    if (_dialogShown) {
        if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kNoConnection, recheck,
                                               tr["UPDATER_NEED_INTERNET_CONNECTION"], false))
            dialog->dialog()->open();
        return;
    }
    if (_additionalContent) {
        if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kNoConnection, recheck, tr["DLC_NO_INTERNET"], true)) {
            dialog->dialog()->setCloseButtonCallback([this] { run(_cancelCallback); });
            dialog->dialog()->open();
        }
        // The creator is told that loading is over whether or not the dialog could be made.
        run(_loadedCallback);
        return;
    }
    // A gate gets both callbacks, cancel first; the self reference above covers the case that the
    // first one removes the manager.
    if (_gate) run(_cancelCallback);
    run(_endCallback);
}

void UpdaterManager::updateProgress(float) {
    engine::RefPtr<UpdaterManager> self(this);  // a callback may remove this node
    const UpdaterWrapper::StateValue value = UpdaterWrapper::state();
    const auto recheck = [this](bool answer) { checkInternetConnection(answer, false); };
    switch (value.first) {
    case Updater::STATE_WAITING: {
        // The run can stay in this state for many frames while the user decides. A remembered
        // dialog means the question has been put, so the counter and the tags below are not
        // repeated on each poll.
        if (_dialog) return;
        // Remembered beyond the life of the dialog: the finish and error cases use it to tell a
        // flow the user has seen from a silent check.
        _dialogShown = true;
        if (_additionalContent) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kAsk, [this](bool yes) { confirmDownload(yes); },
                                                   tr["DLC_INFO"], true)) {
                dialog->dialog()->setCloseButtonCallback([this] { dialogClosedByBtn("ask_to_download"); });
                dialog->dialog()->open();
            }
            run(_loadedCallback);
            engine::Settings* settings = engine::Settings::getInstance();
            settings->setIntegerForKey("pages_visited_counter", settings->getIntegerForKey("pages_visited_counter", 0) + 1);
            tagAdditional("1_opened");
            return;
        }
        if (Updater::ready(_language, UpdaterWrapper::root())) {
            VqLocalytics::tagEvent("Language Updater Started",
                                   std::map<std::string, std::string>{{"status", "Update"}, {"language", _language}});
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kAsk, [this](bool yes) { confirmDownload(yes); },
                                                   tr["UPDATER_ASK_UPDATE"], false))
                dialog->dialog()->open();
            return;
        }
        VqLocalytics::tagEvent("Language Updater Started",
                               std::map<std::string, std::string>{{"status", "New"}, {"language", _language}});
        // The gate flag skips the question just in this case; when ready() is true, the update
        // question above is shown to a gate as well.
        if (_gate) {
            startDownloadContent();
        } else if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kAsk, [this](bool yes) { confirmDownload(yes); },
                                                      tr["UPDATER_ASK_DOWNLOAD"], false)) {
            dialog->dialog()->setCloseButtonCallback([this] { run(_cancelCallback); });
            dialog->dialog()->open();
        }
        return;
    }
    case Updater::STATE_WORKING:
        if (_dialog) _dialog->setProgress(static_cast<float>(value.second));
        return;
    case Updater::STATE_FINISHED: {
        // Comes first: it joins the thread, stops the poll so that this case is handled once, and
        // rebuilds the search paths before a callback can look for the new files.
        UpdaterWrapper::done();
        engine::Settings* settings = engine::Settings::getInstance();
        settings->setIntegerForKey("currentBuildNumber", serverGameVersion.load());
        settings->flush();
        if (_additionalContent) {
            settings->setBoolForKey("addContentDownloaded", true);
            settings->flush();
        }
        closeShownDialog();
        if (_gate) {
            run(_cancelCallback);
            return;
        }
        UpdaterDialog* opened = nullptr;
        // A language update that never showed a dialog ends without a completion message, while
        // additional content gets one in either case.
        if (_dialogShown && !_additionalContent) {
            opened = showDialog(UpdaterMessage::kCompleted, nullptr, defaultText("UPDATER_DOWNLOADED"), false);
            if (opened) {
                opened->dialog()->setCloseButtonCallback([this] { run(_endCallback); });
                opened->dialog()->open();
                VqLocalytics::tagEvent("Language Updater Finished");
            }
        } else if (_additionalContent) {
            opened = showDialog(UpdaterMessage::kCompleted, nullptr, tr["DLC_COMPLETE"], true);
            if (opened) {
                opened->dialog()->setCloseCallback([this] { run(_successCallback); });
                opened->dialog()->open();
                tagAdditional("4_downloading completed");
            }
        }
        if (opened) run(_downloadedCallback);
        return;
    }
    case Updater::STATE_SERVER_ERROR: {
        // Ends the poll along with the run, so the error is shown once and not again on the next
        // frame.
        UpdaterWrapper::abort();
        closeShownDialog();
        if (_dialogShown || _gate) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kServerError, recheck, tr["UPDATER_ERROR_SERVER"], false)) {
                if (_gate) {
                    dialog->dialog()->setCloseButtonCallback([this] { dialogClosedByBtn("autoUpdate"); });
                    autoClose(dialog);
                }
                dialog->dialog()->open();
            }
        } else if (_additionalContent) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kServerError, recheck, tr["UPDATER_ERROR_SERVER"], false)) {
                dialog->dialog()->setCloseButtonCallback([this] { run(_cancelCallback); });
                dialog->dialog()->open();
            }
            // Reached when no dialog was shown before. A flow that had asked already ran this
            // callback along with its question and takes the branch above.
            run(_loadedCallback);
        }
        return;
    }
    case Updater::STATE_CONNECTION_ERROR: {
        UpdaterWrapper::abort();
        if (_dialog) {
            UpdaterDialog* old = _dialog;
            engine::RefPtr<StandardDialog> ref = _dialogRef;
            // Forgotten before the delayed close, so the old dialog's close callback finds a
            // different _dialog, either null or the new error dialog, and does not abort.
            forgetDialog();
            // Stops the progress bar only; the standard dialog itself closes 0.05 s later through
            // the action, whose captured reference keeps it alive until then.
            old->close();
            ref->runAction(engine::Sequence::create(engine::DelayTime::create(0.05f),
                                                    engine::CallFunc::create([ref] { ref->close(); })));
        }
        if (_gate) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kNoConnection, recheck, tr["UPDATER_ERROR_CONNECTION"],
                                                   _additionalContent)) {
                dialog->dialog()->setCloseButtonCallback([this] { dialogClosedByBtn("autoUpdate"); });
                dialog->dialog()->open();
                // If the user does nothing, the close button is pressed after 3 s, which leads
                // through dialogClosedByBtn() to the cancel callback, so a gate does not wait for
                // an answer.
                autoClose(dialog);
            }
            return;
        }
        if (_additionalContent) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kNoConnection, recheck, tr["UPDATER_ERROR_CONNECTION"], true)) {
                dialog->dialog()->setCloseButtonCallback([this] { run(_cancelCallback); });
                run(_loadedCallback);
                dialog->dialog()->open();
            }
            return;
        }
        // A check that fails before anything was shown stays silent here.
        if (_dialogShown) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kNoConnection, recheck, tr["UPDATER_ERROR_CONNECTION"], false))
                dialog->dialog()->open();
        }
        return;
    }
    case Updater::STATE_IN_PREPARATION: {
        UpdaterWrapper::abort();
        engine::Settings* settings = engine::Settings::getInstance();
        // Stores the same build number as a finished run does, although nothing was downloaded.
        settings->setIntegerForKey("currentBuildNumber", serverGameVersion.load());
        settings->flush();
        closeShownDialog();
        if (_notice) {
            if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kInPreparation, nullptr, tr["UPDATER_INPREPARATION"], false)) {
                dialog->dialog()->setCloseButtonCallback([this] { run(_cancelCallback); });
                dialog->dialog()->open();
            }
        }
        return;
    }
    // Covers the cleared state, which is what the poll reads until the run makes its first report.
    default:
        return;
    }
}

// Answer handler of the question and of the language progress dialog. On a refusal the run is
// stopped before the creator hears of it, and the self reference is needed because
// _additionalContent and _place are still read after the end callback.
void UpdaterManager::confirmDownload(bool yes) {
    engine::RefPtr<UpdaterManager> self(this);
    if (yes) {
        if (_additionalContent) tagAdditional("2_download clicked");
        downloadConfirmed(true);
        return;
    }
    UpdaterWrapper::abort();
    run(_endCallback);
    if (_additionalContent) {
        tagAdditional("3_download canceled");
    } else {
        VqLocalytics::tagEvent("Language Updater Closed");
    }
}

void UpdaterManager::downloadConfirmed(bool yes) {
    engine::RefPtr<UpdaterManager> self(this);
    if (!yes) {
        UpdaterWrapper::abort();
        return;
    }
    // Removes the question without triggering an abort; the progress dialog then takes its place
    // in _dialog.
    closeShownDialog();
    if (_additionalContent) {
        startDownloadContent();
        return;
    }
    if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kProgress, [this](bool answer) { confirmDownload(answer); },
                                           defaultText("UPDATER_DOWNLOADING"), false)) {
        dialog->dialog()->setCloseCallback([this, dialog] {
            if (_dialog == dialog) closeDialogCallback();
        });
        dialog->dialog()->open();
    }
    // Comes after the dialog is remembered: the next poll may still read the waiting state, and a
    // set _dialog keeps it from asking a second time.
    UpdaterWrapper::confirm();
}

// Shared by a direct start, a gate without ready content and a confirmed additional download. It
// confirms the run itself, so callers must not do so again.
void UpdaterManager::startDownloadContent() {
    if (UpdaterDialog* dialog = showDialog(UpdaterMessage::kProgress, [this](bool yes) { downloadConfirmed(yes); },
                                           tr["DLC_DOWNLOADING"], _additionalContent)) {
        // The dialog retains the manager while _dialogRef retains the dialog. This ring is broken
        // by forgetDialog(), so each path that ends the dialog has to reach it.
        dialog->setOwner(this);
        dialog->dialog()->setCloseCallback([this, dialog] {
            if (_dialog == dialog) closeDialogCallback();
        });
        dialog->dialog()->setCloseButtonCallback([this] { dialogClosedByBtn("downloading"); });
        dialog->dialog()->open();
    }
    UpdaterWrapper::confirm();
}

// Tags the two known places and runs the cancel callback; another place, such as "autoUpdate", is
// not tagged. It does not stop a run: for the progress dialog that happens in
// closeDialogCallback().
void UpdaterManager::dialogClosedByBtn(const std::string& place) {
    engine::RefPtr<UpdaterManager> self(this);
    if (place == "ask_to_download") tagAdditional("3_download canceled");
    if (place == "downloading") tagAdditional("5_downloading canceled");
    run(_cancelCallback);
}

// The dialog is already closing, so it is just forgotten. The downloaded callback runs here too,
// after a download that was broken off, so by itself it does not prove that the content is
// complete.
void UpdaterManager::closeDialogCallback() {
    engine::RefPtr<UpdaterManager> self(this);
    forgetDialog();
    UpdaterWrapper::abort();
    run(_downloadedCallback);
}

void UpdaterManager::closeDialog(StandardDialog* dialog) {
    if (dialog) dialog->close();
}

// Waits for the run to end before the node leaves with its scene. An exception is logged and goes
// no further, so the dialog is released in either case, which also breaks the ring with a dialog
// that has this manager as owner.
void UpdaterManager::onExitTransitionDidStart() {
    engine::Node::onExitTransitionDidStart();
    try {
        UpdaterWrapper::abort();
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_ERROR, kTag, "UpdaterWrapper::abort() thrown an exception: %s", e.what());
    }
    forgetDialog();
}

}  // namespace vq
