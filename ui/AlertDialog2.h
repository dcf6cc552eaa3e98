#pragma once
// The modal yes/no/OK/continue question: a small standard dialog that reports its answer as a bool
// to one callback, optionally behind the parental gate, answerable with a remote control.
// Main thread only.

#include <functional>

#include "engine/Color.h"
#include "DialogSystem.h"
#include "Translator.h"

namespace vq {

class Button9png;
class Label;
class ParentalLock;

class AlertDialog2 : public StandardDialogSmall {
  public:
    using ResultCallback = std::function<void(bool)>;

    // The alert at the visible centre (tag 34), all buttons hidden, not yet shown; `parent` is
    // not used. Null when the set-up fails.
    static AlertDialog2* create(engine::Node* parent, ResultCallback callback, const Translator::Result& title,
                                const Translator::Result& text);

    // Make that button visible with its normal colour.
    void showPositiveButton(const engine::Color3B& color = engine::Color3B(0, 167, 181));
    void showNegativeButton(const engine::Color3B& color = engine::Color3B(153, 153, 153));
    void showOKButton(const engine::Color3B& color = engine::Color3B(0, 167, 181));
    void showContinue(const engine::Color3B& color = engine::Color3B(0, 167, 181));
    // The OK button's text; the button is resized to it (margins 40 x 15).
    void setOKText(const Translator::Result& text);

    // Without gate: spreads yes and no apart when both are visible and opens the alert. With gate:
    // opens the parental gate (login section) first; the alert opens only when it is passed, and
    // is dropped unshown (no result) otherwise.
    void show(bool withGate = false);
    void showLockCallback(bool passed);

    // When true an answer does not close the alert.
    void setKeepOpen(bool keepOpen) { _keepOpen = keepOpen; }
    bool getKeepOpen() const { return _keepOpen; }
    // The message label (the body's text).
    Label* getMessageLabel() const { return _textLabel; }
    Label* getTitleLabel() const { return _titleLabel; }
    // Called with 0 on a positive answer, 1 from `callbacksWithFalse`.
    void setSecondCallback(std::function<void(int)> callback) { _secondCallback = std::move(callback); }
    void setResultCallback(ResultCallback callback) { _resultCallback = std::move(callback); }

    Button9png* getPositiveButton() const { return _positive; }
    Button9png* getNegativeButton() const { return _negative; }
    Button9png* getOKButton() const { return _ok; }
    Button9png* getContinueButton() const { return _continue; }
    bool isPositiveActive() const { return _positiveActive; }
    bool hasExited() const { return _exited; }

    // Positive, OK and continue: click sound; unless exited, result true, second callback 0,
    // close unless keep open.
    void onClick(engine::Ref* sender);
    // Negative: click sound; unless exited, result false, close unless keep open.
    void onClose(engine::Ref* sender);
    // Result false; close unless keep open; true.
    bool backPressed() override;
    // Every key is consumed. Enter / pad centre answers like a click of the active button (once:
    // the alert closes unless keep open); pad left/right swaps the active button.
    bool keyPressed(int keyCode) override;
    // Result false and second callback 1, each when set; no close.
    virtual void callbacksWithFalse();
    void changeYesNoActiveButton();
    void onExit() override;

    static constexpr int kTag = 34;

  protected:
    AlertDialog2() = default;
    ~AlertDialog2() override;
    bool initContent(ResultCallback callback, const Translator::Result& title, const Translator::Result& text);
    void answer(bool result);

    bool _exited = false;
    bool _keepOpen = false;
    Button9png* _positive = nullptr;
    Button9png* _negative = nullptr;
    Button9png* _ok = nullptr;
    Button9png* _continue = nullptr;
    Label* _okLabel = nullptr;
    Label* _textLabel = nullptr;
    Label* _titleLabel = nullptr;
    ParentalLock* _gate = nullptr;  // retained while shown in front of the alert
    ResultCallback _resultCallback;
    std::function<void(int)> _secondCallback;
    bool _positiveActive = true;
    bool _heldForGate = false;
};

}  // namespace vq
