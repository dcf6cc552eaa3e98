#pragma once
// The content updater's message dialogs (ask before downloading, download in progress, completed,
// server refused, in preparation, no connection) as phone and tablet twins, and the progress bar
// of the download dialog. Main thread only.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/CustomRenderCommand.h"
#include "core/Translator.h"
#include "engine/Color.h"
#include "engine/Mat4.h"
#include "engine/Node.h"
#include "ui/DialogSystem.h"

namespace engine {
class Label;
class RenderTexture;
class Renderer;
class Texture2D;
}  // namespace engine

namespace vq {

// The kind of an updater message dialog (0 to 6).
using MessageType = int;
namespace UpdaterMessage {
enum : int {
    kCompleted = 0,      // check mark, "UPDATER_COMPLETED" footer
    kAsk = 1,            // download arrow, "UPDATER_DOWNLOAD" button
    kProgress = 2,       // download arrow, progress bar
    kServerError = 3,    // server glyph
    kInPreparation = 4,  // clock glyph
    kNoConnection = 5,   // no-connection picture
    kBusy = 6,           // turning sun, no title
};
}  // namespace UpdaterMessage

// A stretching capsule with the fill texture and a percentage label under it. The capsule's
// growing end follows the progress; the fill pattern stays fixed in the bar.
class UpdaterProgressBar : public engine::Node {
public:
    static constexpr float kShift = 1.85f;  // how far the growing end sits back at progress 0
    // `mirror`: the bar grows from the right. Autoreleased; null when its init fails.
    static UpdaterProgressBar* create(bool mirror);
    ~UpdaterProgressBar() override;
    // `p` in 0..1: moves the growing end and sets the label ("n% " + text, mirrored with right-to-
    // left layout). At 1 the bar stops its per-frame update.
    void setProgress(float p);
    // Stops the bar's scheduled work and actions.
    void close();

    float progress() const { return _progress; }
    bool mirror() const { return _mirror; }
    // The x shift of the growing end for `p` (normalised bar units).
    static float shiftFor(float p, bool mirror);
    const engine::Mat4& movingMatrix() const { return _moving; }
    engine::Label* label() const { return _label; }
    bool updating() const { return _updating; }

    // The offscreen target the capsule is drawn into (null without rendering).
    engine::RenderTexture* renderTarget() const { return _target; }
    // The shared program (-1 until built) and how often it was built in this process.
    static int shaderProgram() { return _shader; }
    static int shaderBuilds() { return _shaderBuilds; }

    void onEnter() override;
    void onExit() override;
    // Draws the capsule into the target, then visits the children as usual.
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

protected:
    UpdaterProgressBar() = default;
    bool init(bool mirror);

private:
    // Builds the shared program; false (logged) when a stage does not compile or link.
    static bool compileShader();
    // Runs inside the render queue, in the render target.
    void drawBar();

    static int _shader;
    static int _shaderBuilds;
    static uint32_t _shaderGeneration;

    engine::Texture2D* _fill = nullptr;      // owned
    engine::RenderTexture* _target = nullptr;  // retained
    float _ratio[2] = {1, 1};
    unsigned _vertexBuffer = 0, _indexBuffer = 0;
    uint32_t _bufferGeneration = 0;
    int _indexCount = 0;
    CustomRenderCommand _command;
    bool _mirror = false;
    float _progress = 0;
    bool _updating = false;
    engine::Mat4 _fixed;
    engine::Mat4 _moving;
    engine::Label* _label = nullptr;
};

// Compiles one shader stage of `type`; the shader, or 0 with "GLP Error: <log>" on the standard
// output.
unsigned buildShader(const char* source, unsigned type);
extern const char* const vertexShader;
extern const char* const fragmentShader;

// Mixed into both twins beside the standard dialog.
class UpdaterDialog {
public:
    using ResultCallback = std::function<void(bool)>;

    virtual ~UpdaterDialog();

    // Tags the analytics screen ("Downloader" with `downloader`, else "Language Updater") and makes
    // the phone or tablet twin; not yet open; the owner is empty. Null when the dialog's init fails.
    static UpdaterDialog* create(MessageType kind, const ResultCallback& callback, const Translator::Result& text,
                                 bool downloader);
    // Forwards to the progress bar; nothing without one.
    void setProgress(float p);
    // Stops the progress bar; the caller closes the dialog itself.
    void close();
    // Handles no key.
    bool keyPressed(int keyCode);
    // Remote-control navigation over the focus list; an index without an item does nothing.
    void setFocus(int index);
    void simulatePressButton(int index);

    // The owner is retained and released when the dialog goes.
    void setOwner(engine::Ref* owner);
    engine::Ref* owner() const { return _owner; }
    MessageType kind() const { return _kind; }
    UpdaterProgressBar* progressBar() const { return _progressBar; }
    // The standard dialog this is mixed into.
    StandardDialog* dialog() const { return _dialog; }
    // The look of a kind: glyph text (empty for none) and colour.
    static bool look(MessageType kind, std::string& glyph, engine::Color4B& colour);

protected:
    UpdaterDialog() = default;
    // Builds title, message, glyph and footer into the standard dialog's body.
    void initContent(const Translator::Result& text, bool phone);

    engine::Ref* _owner = nullptr;
    MessageType _kind = 0;
    ResultCallback _callback;
    UpdaterProgressBar* _progressBar = nullptr;
    StandardDialog* _dialog = nullptr;
    std::vector<engine::Node*> _focusList;
    engine::Node* _focusMarker = nullptr;
};

class UpdaterDialogMobile : public StandardDialogMedium, public UpdaterDialog {
public:
    static UpdaterDialogMobile* create(MessageType kind, const ResultCallback& callback, const Translator::Result& text);
    bool keyPressed(int keyCode) override;

protected:
    UpdaterDialogMobile() = default;
};

class UpdaterDialogTablet : public StandardDialogSmall, public UpdaterDialog {
public:
    static UpdaterDialogTablet* create(MessageType kind, const ResultCallback& callback, const Translator::Result& text);
    bool keyPressed(int keyCode) override;

protected:
    UpdaterDialogTablet() = default;
};

}  // namespace vq
