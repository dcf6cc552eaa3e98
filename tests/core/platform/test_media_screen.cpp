// Screen recording of a node: the host's recorder calls, the GL copy program on pixels, and the
// encoder bridge, against the desktop host in the real VM.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <memory>
#include <string>

#include "ScreenRecorder.h"
#include "engine/Color.h"
#include "engine/FileUtils.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/SceneRunner.h"
#include "support_jvm.h"
#include "testing/TestDriver.h"

namespace {

// These tests record a node on screen and check the outcome in two ways: as the text list of calls
// the Java host received, and as pixels read back from GL. The fixture starts a test driver with
// GL and an empty running scene; a test adds a node that is half red and half blue, and stepping
// the driver renders frames, which is what makes the recorder write. Taking the list of calls also
// empties it, so each check sees what happened since the last one. Without headless GL the tests
// are skipped.
size_t countOf(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// Reads from the framebuffer bound at that moment, with y counted from the bottom. The zeroed
// buffer means a failed read gives black, which matches neither red nor blue.
engine::Color4B readPixel(int x, int y) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return engine::Color4B(p[0], p[1], p[2], p[3]);
}

class ScreenRecording : public ::testing::Test {
protected:
    void SetUp() override {
        engine::testing::TestDriver::Options o;
        o.gl = true;
        driver = std::make_unique<engine::testing::TestDriver>(o);
        // Skipping in SetUp leaves it at once and keeps the test body from running, so the tests
        // need not ask for GL again.
        if (!driver->hasGL()) GTEST_SKIP() << "no headless GL on this machine";
        ASSERT_NE(vqtest::jvm(), nullptr);
        vqtest::pump();
        // Drops calls left by earlier tests, so that expected lists can start from nothing.
        vqtest::takeCalls();
        scene = engine::Scene::create();
        driver->runScene(scene);
        driver->step();
    }
    void TearDown() override { driver.reset(); }

    // A 64 x 32 recordable node whose left half is red and right half blue.
    vq::RecordableNode* makeNode() {
        vq::RecordableNode* node = vq::RecordableNode::create(engine::Size(64, 32));
        // Callers have to check for null before adding the node to the scene.
        if (!node) return nullptr;
        node->addChild(engine::LayerColor::create(engine::Color4B(255, 0, 0, 255), 32, 32));
        auto* blue = engine::LayerColor::create(engine::Color4B(0, 0, 255, 255), 32, 32);
        blue->setPosition(32, 0);
        node->addChild(blue);
        return node;
    }

    std::unique_ptr<engine::testing::TestDriver> driver;
    engine::Scene* scene = nullptr;
};

TEST_F(ScreenRecording, HostRecorderCalls) {
    vq::RecordableNode* node = makeNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(vqtest::takeCalls(), "ScreenRecord.init(64, 32)\n");
    scene->addChild(node);
    driver->step(2);
    EXPECT_EQ(vqtest::takeCalls(), "") << "nothing is written before the recording starts";
    EXPECT_FLOAT_EQ(node->getRecordingTime(), 0);

    node->startRecording("clip");
    const std::string writable = engine::FileUtils::getInstance()->getWritablePath();
    // The recorder itself adds the writable folder and the .mp4 ending to the plain name.
    EXPECT_EQ(vqtest::takeCalls(), "ScreenRecord.start(" + writable + "/clip.mp4)\n");
    // The recorded size is 1366 x 768, whatever the size of the node, here 64 x 32.
    EXPECT_FLOAT_EQ(node->getRecorder()->getRecordedWidth(), 1366);
    EXPECT_FLOAT_EQ(node->getRecorder()->getRecordedHeight(), 768);
    driver->step(4);
    const std::string calls = vqtest::takeCalls();
    EXPECT_EQ(countOf(calls, "ScreenRecord.beforeFrame()"), 2u) << "every second frame: " << calls;
    EXPECT_EQ(countOf(calls, "ScreenRecord.setPresentationTime("), 2u);
    EXPECT_EQ(countOf(calls, "ScreenRecord.afterFrame()"), 2u);
    // Position 0 means the list opens with this pair: the host prepares the frame before its time
    // is set.
    EXPECT_EQ(calls.find("ScreenRecord.beforeFrame()\nScreenRecord.setPresentationTime("), 0u) << calls;
    // Time is in milliseconds and counts all four steps, though two frames were written: 4 x 16.67
    // is about 66.7.
    EXPECT_NEAR(node->getRecordingTime(), 4 * 1000.0 / 60, 0.01);

    node->pauseRecording();
    driver->step(2);
    EXPECT_EQ(vqtest::takeCalls(), "ScreenRecord.pause()\n") << "no frames while paused";
    const float paused = node->getRecordingTime();
    node->resumeRecording();
    EXPECT_EQ(vqtest::takeCalls(), "ScreenRecord.resume()\n");
    bool done = false;
    node->stopRecording([&](bool ok) { done = ok; });
    // The callback has already run when stopRecording returns; no step is needed.
    EXPECT_TRUE(done);
    EXPECT_EQ(vqtest::takeCalls(), "ScreenRecord.pause()\nScreenRecord.stop()\n");
    // No frame was stepped after resuming, so the time is still the one read during the pause.
    EXPECT_FLOAT_EQ(node->getRecordingTime(), paused);
    node->cancelRecording();
    // Cancelling after a stop still sends the host another stop.
    EXPECT_EQ(vqtest::takeCalls(), "ScreenRecord.stop()\n");
}

TEST_F(ScreenRecording, CopyProgramCopiesTheTextureAndRestoresState) {
    vq::RecordableNode* node = makeNode();
    ASSERT_NE(node, nullptr);
    scene->addChild(node);
    node->startRecording("clip");
    driver->step(1);  // renders the children into the node's texture
    // GL uses 0 for "no program", so any other value means the copy program was built.
    ASSERT_NE(vq::ScreenRecorder::copyProgram(), 0u);

    // Draw the copy into the screen at the texture's size; the visible size makes the crop
    // factor (1366 / 768) / (64 / 32).
    GLint programBefore = 0, viewportBefore[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &programBefore);
    glGetIntegerv(GL_VIEWPORT, viewportBefore);
    // Green is in neither half, so a pixel where a clear shows through fails both colour checks.
    glClearColor(0, 1, 0, 1);
    node->getRecorder()->screenRecordWriteAtTime(5);
    GLint programAfter = 0, viewportAfter[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &programAfter);
    glGetIntegerv(GL_VIEWPORT, viewportAfter);
    // The engine goes on drawing after the copy, so the program and viewport it had set must be
    // back in place.
    EXPECT_EQ(programAfter, programBefore);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(viewportAfter[i], viewportBefore[i]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // x is scaled by the crop factor 0.889 about the middle: red left of x = 32, blue right of it.
    const engine::Color4B red(255, 0, 0, 255), blue(0, 0, 255, 255);
    // Allows for rounding in the copy with a difference below 4 per channel; alpha is not
    // compared.
    auto near = [](engine::Color4B a, engine::Color4B b) {
        return std::abs(a.r - b.r) < 4 && std::abs(a.g - b.g) < 4 && std::abs(a.b - b.b) < 4;
    };
    EXPECT_TRUE(near(readPixel(4, 16), red));
    // Scaling about the middle leaves the edge at x = 32 whatever the factor, so 30 and 40 lie on
    // either side of it. The points at 4 and 62 show that the copy reaches towards both ends.
    EXPECT_TRUE(near(readPixel(30, 16), red));
    EXPECT_TRUE(near(readPixel(40, 16), blue));
    EXPECT_TRUE(near(readPixel(62, 30), blue));
    const std::string calls = vqtest::takeCalls();
    // Searched for, not compared whole, because the list also holds the calls from creating the
    // node, starting and the first step.
    EXPECT_NE(calls.find("ScreenRecord.beforeFrame()\nScreenRecord.setPresentationTime(5)\nScreenRecord.afterFrame()\n"),
              std::string::npos)
        << calls;
}

TEST_F(ScreenRecording, NodeShowsItsTextureWhileRecording) {
    vq::RecordableNode* node = makeNode();
    ASSERT_NE(node, nullptr);
    node->setPosition(100, 100);
    scene->addChild(node);
    node->startRecording("clip");
    driver->step(1);
    // Design and frame sizes are equal: design points are frame pixels.
    auto near = [](engine::Color4B a, engine::Color4B b) {
        return std::abs(a.r - b.r) < 4 && std::abs(a.g - b.g) < 4 && std::abs(a.b - b.b) < 4;
    };
    // The node covers x from 100 to 164. 110 is 10 points into the red half, 150 is 18 points into
    // the blue half that starts at 132, and y = 116 is half its height.
    EXPECT_TRUE(near(readPixel(110, 116), engine::Color4B(255, 0, 0, 255)));
    EXPECT_TRUE(near(readPixel(150, 116), engine::Color4B(0, 0, 255, 255)));
    vqtest::takeCalls();
}

TEST_F(ScreenRecording, EncoderBridge) {
    {
        // The block destroys the encoder before the calls are taken. The expected list ends with
        // stopRecording, so destruction must add no host call of its own.
        vq::EncoderJNI encoder(320, 240);
        encoder.startRecording("/tmp/out.mp4");
        const unsigned char frame[3] = {1, 2, 3};
        // The host receives a Java array of exactly the given length, seen as byte[3] in the list.
        encoder.writeFrame(7, frame, sizeof(frame));
        EXPECT_EQ(encoder.getColorFormat(), 0);
        encoder.stopRecording();
    }
    EXPECT_EQ(vqtest::takeCalls(),
              "Encoder.<init>(320, 240)\nEncoder.startRecording(/tmp/out.mp4)\nEncoder.writeFrame(7, byte[3])\n"
              "Encoder.getColorFormat()\nEncoder.stopRecording()\n");
}

}  // namespace
