#pragma once
// Screen recording of a node into an ".mp4" file through the host's recorder, and the host's
// video encoder bridge.
//
// `vq::RecordableNode` renders its children into its own texture while it records and hands
// every second frame to `vq::ScreenRecorder`, which copies the texture into the host's recording
// surface with a small GL program. On the desktop the host records the calls and writes no file.
// Main thread only; GL work needs a current context.

#include <jni.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/Node.h"
#include "engine/RenderCommand.h"
#include "engine/RenderTexture.h"

namespace vq {

struct soundInfo {
    std::string file;
    float startTime = 0;
};

// Static methods of the host class "com/vodaduzodiza/screenrecord/ScreenRecord". Each throws
// std::runtime_error when the method is missing ("Can't get method info for static void
// ScreenRecord.init(int, int)" ...) or when it raised an exception ("Method static void
// ScreenRecord.start(String) thrown an exception" ...; described and cleared first).
namespace ScreenRecordJNI {
void init(int width, int height);
void start(const std::string& path);
void setPresentationTime(long long time);
void beforeFrame();
void afterFrame();
void stop();
void pause();
void resume();
}  // namespace ScreenRecordJNI

class ScreenRecorder {
public:
    // Records the GL texture `texture` of `size` pixels. Builds the shared copy program and quad
    // buffer when needed and calls the host's "init" with the size in whole pixels (throws as
    // `ScreenRecordJNI` does).
    ScreenRecorder(GLuint texture, const engine::Size& size);

    // Recorded size := the visible size; the host starts writing writable folder + "/" + name +
    // ".mp4"; the recording flag is set.
    void startRecording(const std::string& name);
    void pauseRecording();
    void resumeRecording();
    void cancelRecording();
    // Pauses, stops the host's recorder and calls `done(true)`.
    void stopRecording(const std::function<void(bool)>& done);
    // Copies the texture into the host's surface stamped at `milliseconds`; GL state (array
    // buffer, texture, viewport, program) is restored afterwards. Nothing without the copy program.
    void screenRecordWriteAtTime(int milliseconds);
    int screenRecordGetData() { return 0; }
    void setSoundInfo(const std::vector<soundInfo>&) {}

    bool isRecording() const { return _recording; }
    float getRecordedWidth() const { return _recordedWidth; }
    float getRecordedHeight() const { return _recordedHeight; }

    // The copy program's GL name in the current context (made on first use); 0 when it does not
    // build.
    static GLuint copyProgram();

private:
    GLuint _texture;
    engine::Size _size;
    float _recordedWidth = 0;
    float _recordedHeight = 0;
    bool _recording = false;
};

class RecordableNode : public engine::Node {
public:
    // A node of `size` points with its render texture and recorder. Null (logged) when the render
    // texture cannot be made or the host's recorder is missing.
    static RecordableNode* create(const engine::Size& size);
    ~RecordableNode() override;

    void startRecording(const std::string& name);
    void pauseRecording() { _recorder->pauseRecording(); }
    void resumeRecording() { _recorder->resumeRecording(); }
    void cancelRecording() { _recorder->cancelRecording(); }
    void stopRecording(const std::function<void(bool)>& done) { _recorder->stopRecording(done); }
    engine::Texture2D* getTexture() const { return _target ? _target->getTexture() : nullptr; }
    ScreenRecorder* getRecorder() const { return _recorder; }
    // Milliseconds recorded so far.
    float getRecordingTime() const { return _time; }

    void onEnter() override;
    void onExit() override;
    void update(float dt) override;
    void visit(engine::Renderer* renderer, const engine::Mat4& parentTransform, uint32_t parentFlags) override;

private:
    RecordableNode() = default;
    bool initWithSize(const engine::Size& size);

    engine::RenderTexture* _target = nullptr;
    ScreenRecorder* _recorder = nullptr;
    engine::V3F_C4B_T2F_Quad _quad;
    engine::QuadCommand _quadCommand;
    engine::CustomCommand _writeCommand;
    float _time = 0;
    unsigned _frames = 0;
};

// An instance of the host class "com/vodaduzodiza/encoder/Encoder", held by a global reference
// released with the wrapper. Every call throws std::runtime_error as `ScreenRecordJNI` does.
class EncoderJNI {
public:
    EncoderJNI(int width, int height);
    ~EncoderJNI();
    EncoderJNI(const EncoderJNI&) = delete;
    EncoderJNI& operator=(const EncoderJNI&) = delete;

    void startRecording(const std::string& path);
    // Copies `length` bytes into a new host byte array and passes it with the time.
    void writeFrame(long long time, const void* bytes, size_t length);
    int getColorFormat();
    void stopRecording();

private:
    jobject _encoder = nullptr;
};

}  // namespace vq
