/*
 * Builds the updater's message dialogs and the progress bar that one of them shows.
 * UpdaterDialog::create picks the phone or tablet twin, whose own create sets the fields and then
 * calls the shared initContent to fill the body according to the message kind. The dialog passes
 * setProgress and close on to its bar, when it has one. The bar draws a capsule with its own
 * shader program into an off-screen target, which a child sprite then shows. The bars share one
 * program for the process, while buffers and target belong to each bar. Without a renderer a bar
 * still has its label.
 */
#include "updater/UpdaterDialog.h"

#include <cmath>

#include "Button9png.h"
#include "Label.h"
#include "MMenu.h"
#include "MessageDialogParts.h"
#include "NativeManager.h"
#include "Shared.h"
#include "VisibleRect.h"
#include "VqLocalytics.h"
#include "engine/ActionInterval.h"
#include "engine/Log.h"
#include "engine/Menu.h"
#include "engine/MenuItem.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/Image.h"
#include "engine/RenderTexture.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

#include <cstdio>

namespace vq {

namespace {

const char* const kTag = "UpdaterDialog";
const char* const kTitleFont = "vqfonts/VARodEvur-Bold.ttf";
const engine::Color3B kTeal(0, 167, 181);

// Size of the off-screen target. It also enters the texture ratio, so that the fill keeps its
// proportions when this size changes.
constexpr int kTargetWidth = 1130;
constexpr int kTargetHeight = 58;
// Two fans of one centre and 11 rim points each: 2 * (1 + 11) = 24.
constexpr int kVertexCount = 24;
// Ten triangles for each fan and two joining ones: (10 + 10 + 2) * 3 = 66. The constructor must
// write exactly this many.
constexpr int kIndexCount = 66;

// The capsule in the target's normalised coordinates: two fans around (0.95, 0), one over the
// left rim and one over the right rim, joined by two triangles.
struct Shape {
    float vertices[kVertexCount * 2];
    GLuint indices[kIndexCount];
    Shape() {
        const double pi = 3.14159265358979323846;
        vertices[0] = 0.95f;
        vertices[1] = 0;
        vertices[24] = 0.95f;
        vertices[25] = 0;
        // The angle runs from 90 down to -90 degrees in steps of 18. For the right rim k = 0 gives
        // (0.95, 1), k = 5 gives (1, 0) and k = 10 gives (0.95, -1); the left rim mirrors x. Left
        // rim points take indices 1 to 11, right rim points 13 to 23.
        for (int k = 0; k < 11; ++k) {
            const double a = (90.0 - 18.0 * k) * pi / 180.0;
            vertices[2 * (1 + k)] = static_cast<float>(-(0.95 + 0.05 * std::cos(a)));
            vertices[2 * (1 + k) + 1] = static_cast<float>(std::sin(a));
            vertices[2 * (13 + k)] = static_cast<float>(0.95 + 0.05 * std::cos(a));
            vertices[2 * (13 + k) + 1] = static_cast<float>(std::sin(a));
        }
        int n = 0;
        for (GLuint k = 1; k <= 10; ++k) {
            indices[n++] = 0;
            indices[n++] = k;
            indices[n++] = k + 1;
        }
        for (GLuint k = 13; k <= 22; ++k) {
            indices[n++] = 12;
            indices[n++] = k;
            indices[n++] = k + 1;
        }
        // Points 1 and 11 are the top and bottom of the left rim, 13 and 23 those of the right
        // one, so the two triangles fill the rectangle between the rims.
        const GLuint joins[6] = {1, 11, 13, 11, 13, 23};
        for (GLuint j : joins) indices[n++] = j;
    }
};

const Shape& shape() {
    static const Shape instance;
    return instance;
}

// False when the scene runner has no renderer; init then makes no GL calls, and the bar consists
// of ordinary child nodes only.
bool renderingInstalled() { return engine::SceneRunner::getInstance()->getRenderer() != nullptr; }

}  // namespace

// Stretches the capsule by moving one end of it. With u_mirror 1 a vertex at x = 0.95 gets side (1
// + 1) / 2 = 1 and takes u_matrix2, while one at x = -0.95 gets 0 and takes u_matrix1; u_mirror -1
// swaps the ends. The texture coordinate comes from the final position, so the pattern stays still
// while the end travels over it.
const char* const vertexShader = R"(
attribute vec2 a_position;
uniform mat4 u_matrix1;
uniform mat4 u_matrix2;
uniform vec2 u_ratio;
uniform float u_mirror;
varying vec2 v_texCoord;
void main() {
    float side = (u_mirror * sign(a_position.x) + 1.0) / 2.0;
    vec4 p = vec4(a_position, 0.0, 1.0);
    vec4 position = (u_matrix2 * p) * side + (u_matrix1 * p) * (1.0 - side);
    gl_Position = position;
    v_texCoord = (position.xy + 1.0) / 2.0 * u_ratio;
}
)";

const char* const fragmentShader = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec2 v_texCoord;
uniform sampler2D u_texture;
void main() {
    gl_FragColor = texture2D(u_texture, v_texCoord);
}
)";

// Returns the compiled shader, which the caller must delete, or 0 after printing the compile log
// and deleting the failed shader.
unsigned buildShader(const char* source, unsigned type) {
    const GLuint shader = glCreateShader(type);
    if (!shader) return 0;
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint status = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == GL_TRUE) return shader;
    // One byte more than the length passed to GL, so the text stays terminated.
    char log[257] = {0};
    glGetShaderInfoLog(shader, 256, nullptr, log);
    std::printf("GLP Error: %s\n", log);
    glDeleteShader(shader);
    return 0;
}

// ---- progress bar ------------------------------------------------------------------------------

UpdaterProgressBar* UpdaterProgressBar::create(bool mirror) {
    auto* bar = new UpdaterProgressBar();
    if (!bar->init(mirror)) {
        delete bar;
        return nullptr;
    }
    bar->autorelease();
    return bar;
}

// -1 means that no program was built yet. The id counts only together with _shaderGeneration,
// because a lost GL context takes its programs with it.
int UpdaterProgressBar::_shader = -1;
int UpdaterProgressBar::_shaderBuilds = 0;
uint32_t UpdaterProgressBar::_shaderGeneration = 0;

UpdaterProgressBar::~UpdaterProgressBar() {
    if (_fill) _fill->release();
    if (_target) _target->release();
    // Buffer names die with their context. Deleting them in a later one could hit buffers that
    // another object got under the same numbers, so they are deleted only while the generation
    // still matches; generation 0 stands for no buffers.
    if (_bufferGeneration && _bufferGeneration == engine::GLStateCache::contextGeneration()) {
        engine::GLStateCache* gl = engine::GLStateCache::getInstance();
        gl->deleteBuffer(_vertexBuffer);
        gl->deleteBuffer(_indexBuffer);
    }
}

bool UpdaterProgressBar::compileShader() {
    const GLuint program = glCreateProgram();
    // Recorded before the build's outcome is known, so init starts no second build in the same
    // context.
    _shader = static_cast<int>(program);
    _shaderGeneration = engine::GLStateCache::contextGeneration();
    ++_shaderBuilds;
    const GLuint vertex = buildShader(vertexShader, GL_VERTEX_SHADER);
    if (!vertex) return false;
    const GLuint fragment = buildShader(fragmentShader, GL_FRAGMENT_SHADER);
    if (!fragment) {
        glDeleteShader(vertex);
        return false;
    }
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    // Takes effect only at the next link, so it must come before glLinkProgram. drawBar relies on
    // location 0 and does not look it up.
    glBindAttribLocation(program, 0, "a_position");
    glLinkProgram(program);
    glDeleteShader(vertex);  // kept alive by the program
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        engine::logPrint(engine::LOG_ERROR, kTag, "progress bar program does not link");
        return false;
    }
    return true;
}

bool UpdaterProgressBar::init(bool mirror) {
    if (!engine::Node::init()) return false;
    const bool gl = renderingInstalled();
    if (gl) {
        engine::Image* image = new engine::Image();
        if (image->initWithImageFile("images/dialogs/update_texture.png")) {
            _fill = new engine::Texture2D();
            if (_fill->initWithImage(image)) {
                engine::Texture2D::TexParams params;
                params.minFilter = GL_LINEAR;
                params.magFilter = GL_LINEAR;
                // The texture coordinates run from 0 to _ratio, which passes 1 when the fill is
                // smaller than the target; repeating then tiles it.
                params.wrapS = GL_REPEAT;
                params.wrapT = GL_REPEAT;
                _fill->setTexParameters(params);
            } else {
                _fill->release();
                _fill = nullptr;
            }
        }
        image->release();
    }
    engine::Sprite* background = engine::Sprite::createOrEmpty("images/dialogs/download_bar_background.png");
    if (background) addChild(background);
    const bool phone = NativeManager::shared()->isPhone();
    _label = vq::Label::create(std::string(), getFont(kTitleFont), phone ? 40.0f : 33.0f);
    if (_label) {
        _label->setColor(kTeal);
        _label->setPosition(engine::Vec2(0, -50));
        addChild(_label);
    }
    if (gl) {
        _target = engine::RenderTexture::create(kTargetWidth, kTargetHeight);
        if (_target) {
            // create returns an object this bar doesn't own yet, so it is retained to balance the
            // release in the destructor. _fill comes from new and already carries its reference.
            _target->retain();
            _target->getTexture()->setAntiAliasTexParameters();
        }
    }
    const float scale = Shared::isRetina() ? 1.0f : 0.5f;
    // Guards the divisions. A fill 256 pixels wide gives 1130 / 256 = 4.41 repeats on a retina
    // screen and half as many otherwise, which shows each texture pixel twice as large there.
    if (_fill && _fill->getPixelsWide() > 0 && _fill->getPixelsHigh() > 0) {
        _ratio[0] = static_cast<float>(kTargetWidth) / static_cast<float>(_fill->getPixelsWide()) * scale;
        _ratio[1] = static_cast<float>(kTargetHeight) / static_cast<float>(_fill->getPixelsHigh()) * scale;
    }
    _fixed = engine::Mat4::IDENTITY;
    _mirror = mirror;
    // Needs _fixed, _mirror and _label in place, since it derives the moving matrix from the first
    // two and writes the label.
    setProgress(0);
    if (_target) {
        if (engine::Sprite* shown = engine::Sprite::createWithTexture(_target->getTexture())) {
            // A render target has its first row at the bottom, so its picture has to be turned
            // over to appear upright.
            shown->setFlippedY(true);
            shown->setBlendFunc(engine::BlendFunc::ALPHA_PREMULTIPLIED);
            shown->setScale(0.5f);
            addChild(shown, 1);
        }
        engine::GLStateCache* state = engine::GLStateCache::getInstance();
        const Shape& data = shape();
        glGenBuffers(1, &_vertexBuffer);
        glGenBuffers(1, &_indexBuffer);
        _bufferGeneration = engine::GLStateCache::contextGeneration();
        // glBufferData fills whichever buffer is bound, so each bind must directly precede its
        // upload. Both bindings are reset afterwards to keep later drawing off these buffers.
        state->bindArrayBuffer(_vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof data.vertices, data.vertices, GL_STATIC_DRAW);
        state->bindElementBuffer(_indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof data.indices, data.indices, GL_STATIC_DRAW);
        state->bindElementBuffer(0);
        _indexCount = kIndexCount;
        // Built once per process (again only after the GL context was lost).
        if (_shader == -1 || _shaderGeneration != engine::GLStateCache::contextGeneration()) compileShader();
        state->bindArrayBuffer(0);
    }
    return true;
}

// Redraws the target on each visit. The bar's command must be queued between beginning and ending
// the target to land in it rather than on the screen; the children, among them the sprite showing
// the target, follow. The renderer receives the command's address, so the command is a member and
// not a local.
void UpdaterProgressBar::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if (_target && isVisible()) {
        _target->beginWithClear(0, 0, 0, 0);
        _command.init([this](const engine::Mat4&) { drawBar(); }, parentTransform, 1);
        renderer->addCommand(&_command);
        _target->end();
    }
    engine::Node::visit(renderer, parentTransform, parentFlags);
}

void UpdaterProgressBar::drawBar() {
    const uint32_t generation = engine::GLStateCache::contextGeneration();
    // Skips drawing when program or buffers belong to a lost context. Buffers are made only in
    // init, so a bar that outlived its context stays empty even after a newer bar has rebuilt the
    // program.
    if (_shader <= 0 || _shaderGeneration != generation || _bufferGeneration != generation) return;
    engine::GLStateCache* gl = engine::GLStateCache::getInstance();
    const GLuint program = static_cast<GLuint>(_shader);
    gl->enableVertexAttribs(1u);
    gl->useProgram(program);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_matrix1"), 1, GL_FALSE, _fixed.m);
    glUniformMatrix4fv(glGetUniformLocation(program, "u_matrix2"), 1, GL_FALSE, _moving.m);
    glUniform2f(glGetUniformLocation(program, "u_ratio"), _ratio[0], _ratio[1]);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    glUniform1f(glGetUniformLocation(program, "u_mirror"), _mirror ? -1.0f : 1.0f);
    gl->bindTexture2D(0, _fill ? _fill->getName() : 0);
    gl->bindArrayBuffer(_vertexBuffer);
    gl->bindElementBuffer(_indexBuffer);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
    // The index type must match the GLuint array in Shape.
    glDrawElements(GL_TRIANGLES, _indexCount, GL_UNSIGNED_INT, nullptr);
    gl->bindArrayBuffer(0);
    gl->bindElementBuffer(0);
}

// Offset of the moving end; 0 at p = 1 in both directions, where the capsule has its full length.
// At p = 0.25 it is -0.75 * kShift, or +0.75 * kShift when mirrored, so the bar grows from the
// other side.
float UpdaterProgressBar::shiftFor(float p, bool mirror) { return mirror ? kShift - p * kShift : p * kShift - kShift; }

// Expects p within 0 to 1 and does not clamp it.
void UpdaterProgressBar::setProgress(float p) {
    _progress = p;
    _moving = _fixed * engine::Mat4::createTranslation(shiftFor(p, _mirror), 0, 0);
    // Truncates, so 0.999 still reads 99% and 100% appears only once p reaches 1.
    const int percent = static_cast<int>(p * 100);
    const std::string text = tr["UPDATER_COMPLETED_PROGRESS"].text;
    if (_label) {
        _label->setString(Shared::rtlActive ? text + " " + std::to_string(percent) + "%"
                                            : std::to_string(percent) + "% " + text);
    }
    if (p >= 1 && _updating) {
        unscheduleUpdate();
        _updating = false;
    }
}

void UpdaterProgressBar::onEnter() {
    engine::Node::onEnter();
    // A bar that re-enters the scene already complete needs no frame updates.
    if (_progress < 1) {
        scheduleUpdate();
        _updating = true;
    }
}

void UpdaterProgressBar::onExit() {
    unscheduleUpdate();
    _updating = false;
    engine::Node::onExit();
}

// Stops updates, callbacks and actions but leaves the bar in its parent, still showing its last
// progress.
void UpdaterProgressBar::close() {
    unscheduleUpdate();
    unscheduleAllCallbacks();
    stopAllActions();
    _updating = false;
}

// ---- dialog ------------------------------------------------------------------------------------

UpdaterDialog::~UpdaterDialog() {
    if (_owner) _owner->release();
}

// Finds the icon and colour for a kind. kNoConnection has no entry because initContent gives it a
// picture instead.
bool UpdaterDialog::look(MessageType kind, std::string& glyph, engine::Color4B& colour) {
    static const std::map<MessageType, MessageDialogParts::GlyphLook> table = {
        {UpdaterMessage::kCompleted, {0xF00C, engine::Color4B(100, 167, 11, 255)}},
        {UpdaterMessage::kAsk, {0xF019, engine::Color4B(0, 167, 181, 255)}},
        {UpdaterMessage::kProgress, {0xF019, engine::Color4B(0, 167, 181, 255)}},
        {UpdaterMessage::kServerError, {0xF233, engine::Color4B(120, 0, 0, 255)}},
        {UpdaterMessage::kInPreparation, {0xF017, engine::Color4B(0, 167, 181, 255)}},
        {UpdaterMessage::kBusy, {0xF185, engine::Color4B(0, 167, 181, 255)}},
    };
    return MessageDialogParts::lookUp(table, kind, glyph, colour);
}

UpdaterDialog* UpdaterDialog::create(MessageType kind, const ResultCallback& callback, const Translator::Result& text,
                                     bool downloader) {
    VqLocalytics::screenFlow(downloader ? "Downloader" : "Language Updater");
    UpdaterDialog* dialog = nullptr;
    if (NativeManager::shared()->isPhone()) {
        dialog = UpdaterDialogMobile::create(kind, callback, text);
    } else {
        dialog = UpdaterDialogTablet::create(kind, callback, text);
    }
    if (dialog) dialog->setOwner(nullptr);
    return dialog;
}

// Retains the new owner before releasing the old one, so passing the current owner again cannot
// destroy it in between. The dialog keeps its owner alive until it is destroyed or gets another
// owner, null included.
void UpdaterDialog::setOwner(engine::Ref* owner) {
    if (owner) owner->retain();
    if (_owner) _owner->release();
    _owner = owner;
}

// Does nothing for kinds without a bar.
void UpdaterDialog::setProgress(float p) {
    if (_progressBar) _progressBar->setProgress(p);
}

void UpdaterDialog::close() {
    if (_progressBar) _progressBar->close();
}

bool UpdaterDialog::keyPressed(int) { return false; }

// Indices follow the order in which initContent filled the list: for kAsk 0 is the download button
// and 1 the close cross; for the other kinds the cross is 0.
void UpdaterDialog::setFocus(int index) {
    if (index < 0 || index >= static_cast<int>(_focusList.size()) || !_focusMarker) return;
    _focusMarker->runAction(engine::MoveTo::create(0.1f, _focusList[index]->getPosition()));
}

void UpdaterDialog::simulatePressButton(int index) {
    if (index < 0 || index >= static_cast<int>(_focusList.size())) return;
    engine::Node* item = _focusList[index];
    if (_focusMarker) {
        _focusMarker->removeFromParent();
        _focusMarker = nullptr;
    }
    // The list and marker are cleared before the item is activated: its callback may take the
    // dialog down, so no member is touched afterwards, and a repeated press finds an empty list
    // and is ignored.
    _focusList.clear();
    if (auto* menuItem = dynamic_cast<engine::MenuItem*>(item)) menuItem->activate();
}

// Shared by both twins. Reads _dialog, _kind and _callback, so they must be set first.
void UpdaterDialog::initContent(const Translator::Result& text, bool phone) {
    engine::Node* body = _dialog->getBody();
    const float w = MessageDialogParts::dialogSize(phone).width;
    if (_kind != UpdaterMessage::kBusy) {
        if (vq::Label* title = vq::Label::create(tr["LABEL_DOWNLOADS"], getFont(kTitleFont), phone ? 50.0f : 43.0f)) {
            title->setColor(engine::Color3B::WHITE);
            engine::Node* header = _dialog->getHeader();
            if (header) {
                title->setPosition(engine::Vec2(header->getContentSize().width / 2, header->getContentSize().height / 2));
                header->addChild(title);
            }
        }
    }
    MessageDialogParts::addMessage(body, text, phone, engine::Size(phone ? 700.0f : 600.0f, 0));
    std::string glyph;
    engine::Color4B colour;
    if (look(_kind, glyph, colour)) {
        vq::Label* icon = MessageDialogParts::addGlyph(body, glyph, colour, phone);
        if (icon && _kind == UpdaterMessage::kBusy)
            icon->runAction(engine::RepeatForever::create(engine::RotateBy::create(2, 360)));
    }
    switch (_kind) {
    case UpdaterMessage::kAsk: {
        Button9png* button = MessageDialogParts::addAnswerButton(_dialog, tr["UPDATER_DOWNLOAD"], phone, [this](engine::Ref*) {
            if (_callback) {
                // Calls a copy, because the callback may destroy the dialog and with it _callback
                // while it is still running.
                ResultCallback callback = _callback;
                callback(true);
            }
        });
        if (!button) {
            engine::logPrint(engine::LOG_WARN, kTag, "download button could not be made");
            // Leaves only the switch, so the close cross below still becomes focusable.
            break;
        }
        _focusList.push_back(button);
        break;
    }
    case UpdaterMessage::kProgress:
        _progressBar = UpdaterProgressBar::create(Shared::rtlActive);
        if (_progressBar) {
            // The body owns the bar as its child; _progressBar is a plain pointer to it.
            _progressBar->setPosition(engine::Vec2(w / 2, 100));
            body->addChild(_progressBar);
        }
        break;
    case UpdaterMessage::kCompleted:
        MessageDialogParts::addCompletedFooter(body, phone);
        break;
    case UpdaterMessage::kNoConnection:
        MessageDialogParts::addNoConnectionPicture(body, phone);
        break;
    default:
        break;
    }
    if (MenuItemText* cross = _dialog->getCloseButton()) _focusList.push_back(cross);
}

// ---- twins -------------------------------------------------------------------------------------

UpdaterDialogMobile* UpdaterDialogMobile::create(MessageType kind, const ResultCallback& callback,
                                                 const Translator::Result& text) {
    auto* dialog = new UpdaterDialogMobile();
    if (!dialog->StandardDialogMedium::init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    // These fields must precede initContent, which chooses the content by _kind. _dialog points
    // back at the object itself and is not retained, as that would keep it alive forever.
    dialog->_kind = kind;
    dialog->_callback = callback;
    dialog->_progressBar = nullptr;
    dialog->_dialog = dialog;
    dialog->initContent(text, true);
    return dialog;
}

// The key delegate comes first; the shared handler sees only keys it did not consume.
bool UpdaterDialogMobile::keyPressed(int keyCode) {
    if (KeyDelegate::keyPressed(keyCode)) return true;
    return UpdaterDialog::keyPressed(keyCode);
}

UpdaterDialogTablet* UpdaterDialogTablet::create(MessageType kind, const ResultCallback& callback,
                                                 const Translator::Result& text) {
    auto* dialog = new UpdaterDialogTablet();
    // Same steps as the mobile twin, on the small dialog base and with the tablet sizes.
    if (!dialog->StandardDialogSmall::init(DialogSystem::kCloseCross)) {
        delete dialog;
        return nullptr;
    }
    dialog->autorelease();
    dialog->setPosition(VisibleRect::center());
    dialog->_kind = kind;
    dialog->_callback = callback;
    dialog->_progressBar = nullptr;
    dialog->_dialog = dialog;
    dialog->initContent(text, false);
    return dialog;
}

bool UpdaterDialogTablet::keyPressed(int keyCode) {
    if (KeyDelegate::keyPressed(keyCode)) return true;
    return UpdaterDialog::keyPressed(keyCode);
}

}  // namespace vq
