/*
 * Records the children of a node to video through the host's Java classes. RecordableNode draws
 * its children into an offscreen texture, queues a copy of it on every second recorded frame, and
 * shows the same texture on screen. ScreenRecorder does the copy with its own GL program between
 * the host's beforeFrame and afterFrame calls; program and quad buffer are shared by all recorders
 * and rebuilt when the GL context changes. EncoderJNI is a separate wrapper around one Java
 * encoder object that takes frames as bytes. Failed host calls surface as std::runtime_error.
 */
#include "ScreenRecorder.h"

#include <GLES2/gl2.h>

#include <stdexcept>

#include "jni/JniSupport.h"
#include "engine/FileUtils.h"
#include "engine/GLStateCache.h"
#include "engine/Log.h"
#include "engine/ProgramCache.h"
#include "engine/ProgramState.h"
#include "engine/Renderer.h"
#include "engine/SceneRunner.h"
#include "engine/Texture2D.h"

namespace vq {

namespace {

const char* const kTag = "engine";
const char* const kScreenRecordClass = "com/vodaduzodiza/screenrecord/ScreenRecord";
const char* const kEncoderClass = "com/vodaduzodiza/encoder/Encoder";

// Maps clip coordinates -1..1 to texture coordinates 0..1, with x scaled around the centre. A crop
// factor of 0.5 samples x from 0.25 to 0.75, while y always covers the full height.
const char* const kCopyVertex =
    "attribute highp vec4 a_position; uniform float u_cropFactor; varying highp vec2 v_position; void main(void) { "
    "gl_Position = a_position; v_position = (vec2(a_position.x*u_cropFactor,a_position.y)+1.0)/2.0; }";
const char* const kCopyFragment =
    "uniform sampler2D u_texture; varying highp vec2 v_position; void main(void) { gl_FragColor = "
    "texture2D(u_texture, v_position); }";

// Compiles one shader; 0 when it does not compile (its log is read and dropped).
GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        char log[256];
        glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// GL names that are valid only in the context numbered by `generation`. `program` stays 0 when the
// shaders fail to build, and users must check it before drawing.
struct SharedCopy {
    uint32_t generation = 0;
    GLuint program = 0;
    GLuint buffer = 0;
    GLint cropFactor = -1;
    GLint texture = -1;
};

SharedCopy& shared() {
    static SharedCopy copy;
    return copy;
}

// The copy program and quad buffer of the current context, made once per context.
SharedCopy& copyObjects() {
    SharedCopy& s = shared();
    const uint32_t generation = engine::GLStateCache::contextGeneration();
    // The buffer marks the set as made, not the program. A failed shader build is therefore not
    // retried on every frame, only after the context changes.
    if (s.generation == generation && s.buffer) return s;
    // The old names went away with their context, so they are forgotten and not deleted; the same
    // numbers could now belong to other objects in the new one.
    s = SharedCopy();
    s.generation = generation;
    GLuint vs = compile(GL_VERTEX_SHADER, kCopyVertex);
    GLuint fs = compile(GL_FRAGMENT_SHADER, kCopyFragment);
    if (vs && fs) {
        GLuint program = glCreateProgram();
        glAttachShader(program, vs);
        glAttachShader(program, fs);
        // Attribute bindings take effect at link time, so this must come before glLinkProgram. The
        // draw in screenRecordWriteAtTime relies on location 0.
        glBindAttribLocation(program, 0, "a_position");
        glLinkProgram(program);
        GLint ok = GL_FALSE;
        glGetProgramiv(program, GL_LINK_STATUS, &ok);
        if (ok == GL_TRUE) {
            s.program = program;
            s.cropFactor = glGetUniformLocation(program, "u_cropFactor");
            s.texture = glGetUniformLocation(program, "u_texture");
        } else {
            char log[256];
            glGetProgramInfoLog(program, sizeof(log), nullptr, log);
            glDeleteProgram(program);
        }
    }
    // A shader attached to a program is only marked for deletion and lives as long as the program
    // needs it, so this is right after success as well as after failure.
    if (vs) glDeleteShader(vs);
    if (fs) glDeleteShader(fs);
    // Corners in triangle strip order: bottom left, top left, bottom right, top right. The two
    // triangles cover the whole viewport.
    static const GLfloat quad[] = {-1, -1, -1, 1, 1, -1, 1, 1};
    GLint previous = 0;
    // The previous binding is put back afterwards, so this setup does not disturb the engine's own
    // buffer state.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previous);
    glGenBuffers(1, &s.buffer);
    glBindBuffer(GL_ARRAY_BUFFER, s.buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previous));
    return s;
}

// ---- host calls -----------------------------------------------------------------------------

template <class... A>
void callRecord(const char* method, const char* signature, const std::string& describe, const A&... args) {
    // `describe` only feeds the error texts; the lookup uses `method` and `signature`, which must
    // match the Java declaration exactly.
    jnisupport::MethodInfo info;
    if (!jnisupport::getStaticMethodInfo(info, kScreenRecordClass, method, signature))
        throw std::runtime_error("Can't get method info for static void ScreenRecord." + describe);
    // The arguments travel as C varargs, which carry no types. Callers must cast to the JNI type
    // named in the signature, such as jlong for J, or the host would read wrong values.
    info.env->CallStaticVoidMethod(info.classID, info.methodID, args...);
    const bool thrown = jnisupport::checkException(info.env, kTag);
    // Released between the check and the throw, so the failing path passes through it too.
    info.release();
    if (thrown) throw std::runtime_error("Method static void ScreenRecord." + describe + " thrown an exception");
}

}  // namespace

namespace ScreenRecordJNI {

void init(int width, int height) {
    callRecord("init", "(II)V", "init(int, int)", static_cast<jint>(width), static_cast<jint>(height));
}

void start(const std::string& path) {
    // The environment is needed before callRecord does its own lookup, because the Java string has
    // to exist first. LocalRef keeps it until the call has returned.
    JNIEnv* env = jnisupport::getEnv();
    if (!env) throw std::runtime_error("Can't get method info for static void ScreenRecord.start(String)");
    jnisupport::LocalRef<jstring> s(env, jnisupport::newString(env, path));
    callRecord("start", "(Ljava/lang/String;)V", "start(String)", s.get());
}

void setPresentationTime(long long time) {
    callRecord("setPresentationTime", "(J)V", "setPresentationTime(long)", static_cast<jlong>(time));
}

void beforeFrame() { callRecord("beforeFrame", "()V", "beforeFrame()"); }
void afterFrame() { callRecord("afterFrame", "()V", "afterFrame()"); }
void stop() { callRecord("stop", "()V", "stop()"); }
void pause() { callRecord("pause", "()V", "pause()"); }
void resume() { callRecord("resume", "()V", "resume()"); }

}  // namespace ScreenRecordJNI

// ---- recorder -------------------------------------------------------------------------------

ScreenRecorder::ScreenRecorder(GLuint texture, const engine::Size& size) : _texture(texture), _size(size) {
    // Needs a current GL context. The host call after it may throw, in which case no recorder
    // comes into being.
    copyObjects();
    ScreenRecordJNI::init(static_cast<int>(size.width), static_cast<int>(size.height));
}

GLuint ScreenRecorder::copyProgram() { return copyObjects().program; }

void ScreenRecorder::startRecording(const std::string& name) {
    // Retina screens (1.5 or 1.9) do not exist on this platform.
    const float factor = 1.0f;
    // The shape of the recording comes from the visible size, not from the texture.
    // screenRecordWriteAtTime uses the two values to work out the crop.
    const engine::Size visible = engine::SceneRunner::getInstance()->getVisibleSize();
    _recordedWidth = visible.width * factor;
    _recordedHeight = visible.height * factor;
    ScreenRecordJNI::start(engine::FileUtils::getInstance()->getWritablePath() + "/" + name + ".mp4");
    // Set only once the host has accepted the start; when start throws, the flag keeps its earlier
    // value.
    _recording = true;
}

void ScreenRecorder::pauseRecording() {
    // Cleared before the host is called, so no further frames are queued even if pause throws.
    _recording = false;
    ScreenRecordJNI::pause();
}

void ScreenRecorder::resumeRecording() {
    _recording = true;
    ScreenRecordJNI::resume();
}

void ScreenRecorder::cancelRecording() { ScreenRecordJNI::stop(); }

void ScreenRecorder::stopRecording(const std::function<void(bool)>& done) {
    // Pausing first clears the recording flag, so RecordableNode stops queuing frames before the
    // host is told to stop. `done` is reached only when both calls returned, which is why it gets
    // a constant true.
    pauseRecording();
    ScreenRecordJNI::stop();
    if (done) done(true);
}

void ScreenRecorder::screenRecordWriteAtTime(int milliseconds) {
    // Fetched again for each frame, because the context may have been recreated since the
    // constructor ran.
    SharedCopy& copy = copyObjects();
    if (!copy.program || _size.width <= 0 || _size.height <= 0) return;
    GLint buffer = 0, texture = 0, program = 0, viewport[4] = {0, 0, 0, 0}, unit = 0;
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &buffer);
    // The active unit is read before switching to unit 0, and the texture binding after it,
    // because that binding belongs to the unit. In another order the wrong values would be
    // restored.
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);

    ScreenRecordJNI::beforeFrame();
    // With blending off, the texture's pixels replace what is in the target instead of being mixed
    // with it.
    glDisable(GL_BLEND);
    ScreenRecordJNI::setPresentationTime(milliseconds);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(copy.program);
    glUniform1i(copy.texture, 0);
    // The factor is the recording's aspect ratio divided by the texture's. For a visible size of
    // 960 x 640 (1.5) and a texture of 1200 x 600 (2.0) it is 0.75, so x runs from 0.125 to 0.875
    // and the middle 900 pixels are kept. Without a recorded height the ratio is taken as 1.
    const float recorded = _recordedHeight > 0 ? _recordedWidth / _recordedHeight : 1.0f;
    glUniform1f(copy.cropFactor, recorded / (_size.width / _size.height));
    glBindTexture(GL_TEXTURE_2D, _texture);
    glBindBuffer(GL_ARRAY_BUFFER, copy.buffer);
    glViewport(0, 0, static_cast<GLsizei>(_size.width), static_cast<GLsizei>(_size.height));
    glEnableVertexAttribArray(0);
    // The null pointer means offset 0 in the bound buffer, so the copy buffer must be bound before
    // this call.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(GLfloat), nullptr);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glEnable(GL_BLEND);
    ScreenRecordJNI::afterFrame();

    glUseProgram(static_cast<GLuint>(program));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(buffer));
    // Rebound while unit 0 is still active, since that is where the old binding was read; only
    // then is the earlier unit selected again.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    glActiveTexture(static_cast<GLenum>(unit));
    // The engine's cache no longer matches what was changed behind it.
    engine::GLStateCache::getInstance()->invalidate();
}

// ---- recordable node ------------------------------------------------------------------------

RecordableNode* RecordableNode::create(const engine::Size& size) {
    auto* node = new RecordableNode();
    if (!node->initWithSize(size)) {
        // The new node holds one reference, so this destroys it. On success that reference passes
        // to the autorelease pool, and a caller who wants to keep the node must retain it or add
        // it to a parent.
        node->release();
        return nullptr;
    }
    node->autorelease();
    return node;
}

RecordableNode::~RecordableNode() {
    // The recorder uses the GL name of the target's texture, so it goes before the target.
    delete _recorder;
    if (_target) _target->release();
}

bool RecordableNode::initWithSize(const engine::Size& size) {
    // A side below 1 would be truncated to 0 pixels by the casts below.
    if (!init() || size.width < 1 || size.height < 1) return false;
    setContentSize(size);
    _target = engine::RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                                            engine::Texture2D::PixelFormat::RGBA8888);
    if (!_target) return false;
    // Keeps the render texture beyond the current frame; the destructor releases it.
    _target->retain();
    const engine::Color4B white(255, 255, 255, 255);
    _quad.bl = {engine::Vec3(0, 0, 0), white, engine::Tex2F(0, 0)};
    _quad.br = {engine::Vec3(size.width, 0, 0), white, engine::Tex2F(1, 0)};
    _quad.tl = {engine::Vec3(0, size.height, 0), white, engine::Tex2F(0, 1)};
    _quad.tr = {engine::Vec3(size.width, size.height, 0), white, engine::Tex2F(1, 1)};
    try {
        // The constructor throws when the host refuses. Catching it here turns that into a failed
        // init, so create returns null instead of letting the exception out.
        _recorder = new ScreenRecorder(_target->getTexture()->getName(), _target->getTexture()->getContentSizeInPixels());
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_ERROR, kTag, "RecordableNode: %s", e.what());
        return false;
    }
    return true;
}

void RecordableNode::onEnter() {
    engine::Node::onEnter();
    scheduleUpdate();
}

void RecordableNode::onExit() {
    unscheduleUpdate();
    engine::Node::onExit();
}

void RecordableNode::update(float dt) {
    // The clock runs in milliseconds and only while recording, so pauses leave no gap: a dt of 0.5
    // adds 500. The sum is formed in double and rounded to float once.
    if (_recorder->isRecording()) _time = static_cast<float>(static_cast<double>(_time) + static_cast<double>(dt) * 1000.0);
}

void RecordableNode::startRecording(const std::string& name) {
    // Frame times are relative to the start of each recording.
    _time = 0;
    _recorder->startRecording(name);
}

void RecordableNode::visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) {
    if (!_recorder->isRecording()) {
        engine::Node::visit(renderer, parentTransform, parentFlags);
        return;
    }
    _target->beginWithClear(0, 0, 0, 1);
    // The identity transform places the children relative to the texture's corner, so moving or
    // scaling this node on screen does not change the recorded picture. They are drawn even when
    // the node is invisible.
    for (engine::Node* child : getChildren()) child->visit(renderer, engine::Mat4::IDENTITY, parentFlags);
    _target->end();
    // The counter is tested before it is increased, so frames are written at 1, 3, 5 and so on. At
    // 60 drawn frames per second that makes 30 recorded ones.
    if (_frames++ % 2 == 1) {
        _writeCommand.init(_globalZOrder);
        // The copy is queued because the children's drawing is itself only queued at this point.
        // The time is captured by value, so the frame keeps its own stamp whenever the command
        // runs.
        const int at = static_cast<int>(_time);
        _writeCommand.func = [this, at] { _recorder->screenRecordWriteAtTime(at); };
        renderer->addCommand(&_writeCommand);
    }
    if (isVisible()) {
        auto* program = engine::ProgramCache::getInstance()->getProgram(engine::SHADER_POSITION_TEXTURE_COLOR);
        // The base visit is skipped while recording, so the node's transform is worked out here by
        // hand.
        const engine::Mat4 transform = parentTransform * getNodeToParentTransform();
        _quadCommand.init(_globalZOrder, _target->getTexture(), engine::ProgramState::getOrCreateWithProgram(program),
                          engine::BlendFunc::ALPHA_PREMULTIPLIED, &_quad, 1, transform, parentFlags);
        renderer->addCommand(&_quadCommand);
    }
}

// ---- encoder --------------------------------------------------------------------------------

namespace {

[[noreturn]] void encoderFailure(const std::string& what) { throw std::runtime_error(what); }

}  // namespace

EncoderJNI::EncoderJNI(int width, int height) {
    jnisupport::MethodInfo info;
    if (!jnisupport::getMethodInfo(info, kEncoderClass, "<init>", "(II)V"))
        encoderFailure("Can't get method info for Encoder.<init>(int, int)");
    jobject local = info.env->NewObject(info.classID, info.methodID, static_cast<jint>(width), static_cast<jint>(height));
    const bool thrown = jnisupport::checkException(info.env, kTag);
    // A local reference ends with the native call that made it, so the object is held by a global
    // one for the wrapper's lifetime.
    if (!thrown && local) _encoder = info.env->NewGlobalRef(local);
    if (local) info.env->DeleteLocalRef(local);
    // Everything local is let go before the throw below, because the destructor does not run for
    // an object whose constructor throws.
    info.release();
    if (thrown || !_encoder) encoderFailure("Method Encoder.<init>(int, int) thrown an exception");
}

EncoderJNI::~EncoderJNI() {
    if (!_encoder) return;
    // JNI environments belong to a thread, so the current thread's one is fetched here and not
    // kept from construction.
    if (JNIEnv* env = jnisupport::getEnv()) env->DeleteGlobalRef(_encoder);
}

namespace {

struct InstanceCall {
    JNIEnv* env = nullptr;
    jmethodID method = nullptr;
};

InstanceCall findMethod(const char* name, const char* signature, const std::string& describe) {
    jnisupport::MethodInfo info;
    if (!jnisupport::getMethodInfo(info, kEncoderClass, name, signature))
        encoderFailure("Can't get method info for " + describe);
    InstanceCall call{info.env, info.methodID};
    // The method ID outlives the class reference: it stays valid while the class is loaded, and
    // the held encoder object keeps it loaded.
    info.release();
    return call;
}

// Has to follow each Java call directly, because most JNI functions must not be called while an
// exception is pending.
void afterCall(JNIEnv* env, const std::string& describe) {
    if (jnisupport::checkException(env, kTag)) encoderFailure("Method " + describe + " thrown an exception");
}

}  // namespace

void EncoderJNI::startRecording(const std::string& path) {
    InstanceCall c = findMethod("startRecording", "(Ljava/lang/String;)V", "void Encoder.startRecording(String)");
    jnisupport::LocalRef<jstring> s(c.env, jnisupport::newString(c.env, path));
    c.env->CallVoidMethod(_encoder, c.method, s.get());
    afterCall(c.env, "void Encoder.startRecording(String)");
}

void EncoderJNI::writeFrame(long long time, const void* bytes, size_t length) {
    InstanceCall c = findMethod("writeFrame", "(J[B)V", "void Encoder.captureFrame(int, byte[])");
    // Java array lengths are signed 32-bit, so 2147483647 is the largest; one more would turn
    // negative in the jsize cast.
    if (length > 0x7FFFFFFF) encoderFailure("Method void Encoder.captureFrame(int, byte[]) thrown an exception");
    jnisupport::LocalRef<jbyteArray> array(c.env, c.env->NewByteArray(static_cast<jsize>(length)));
    if (!array) {
        // A failed allocation leaves a Java error pending, which is dealt with before the C++
        // exception is thrown.
        jnisupport::checkException(c.env, kTag);
        encoderFailure("Method void Encoder.captureFrame(int, byte[]) thrown an exception");
    }
    // For a length of 0 the copy is skipped, so `bytes` may be null; the host still receives an
    // empty array.
    if (length) c.env->SetByteArrayRegion(array.get(), 0, static_cast<jsize>(length), static_cast<const jbyte*>(bytes));
    c.env->CallVoidMethod(_encoder, c.method, static_cast<jlong>(time), array.get());
    afterCall(c.env, "void Encoder.captureFrame(int, byte[])");
}

int EncoderJNI::getColorFormat() {
    InstanceCall c = findMethod("getColorFormat", "()I", "int Encoder.getColorFormat()");
    const int format = c.env->CallIntMethod(_encoder, c.method);
    // When the Java method threw, the returned number has no meaning, and this check throws before
    // it can reach the caller.
    afterCall(c.env, "int Encoder.getColorFormat()");
    return format;
}

void EncoderJNI::stopRecording() {
    InstanceCall c = findMethod("stopRecording", "()V", "void Encoder.stopRecording()");
    c.env->CallVoidMethod(_encoder, c.method);
    afterCall(c.env, "void Encoder.stopRecording()");
}

}  // namespace vq
