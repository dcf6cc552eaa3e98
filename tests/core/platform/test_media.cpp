// Media capture against the desktop host in the real VM, the camera's entry point, the YUV
// conversion and the native dialog's button index.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "MediaCapture.h"
#include "MediaEntryPoints.h"
#include "NativeEntryPoints.h"
#include "NativeManager.h"
#include "Yuv.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/SceneRunner.h"
#include "support_jvm.h"

namespace {

// Receives the facades' callbacks.
class Receiver : public engine::Ref {
public:
    void onPhoto(vq::CameraManager::Photo p) {
        // Four bytes per pixel. The copy is made before the buffer is freed, so tests can compare
        // it later.
        photos.push_back(std::vector<unsigned char>(p.pixels, p.pixels + p.width * p.height * 4));
        widths.push_back(p.width);
        // The buffer belongs to the callback once it is called, so every photo handler has to free
        // it with delete[].
        delete[] p.pixels;
    }
    // Keeps only the animation data, but still has to free the pixels it was handed.
    void onPhoto2(vq::CameraManager::Photo p, vq::CameraManager::AnimationInfo info) {
        last2 = info;
        delete[] p.pixels;
        ++photos2;
    }
    void onCancel() { ++cancels; }
    void onBool(bool ok) { bools.push_back(ok); }
    void onInt(int code) { ints.push_back(code); }

    std::vector<std::vector<unsigned char>> photos;
    std::vector<unsigned> widths;
    vq::CameraManager::AnimationInfo last2;
    int photos2 = 0;
    int cancels = 0;
    std::vector<bool> bools;
    std::vector<int> ints;
};

// The facades are shared objects that outlive a test, so what a test registers with them must be
// taken back. SetUp registers the photo and cancel handlers, and TearDown clears these and the
// second photo, video and recording handlers. Anything else a test registers it has to clear
// itself.
class Media : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneRunner::getInstance();  // the main thread is this one
        env = vqtest::jvm();
        ASSERT_NE(env, nullptr);
        dir = vqtest::makeTempDir();
        ASSERT_TRUE(engine::FileUtils::getInstance()->setWritablePath(dir));
        // The Java host gets the same folder as the native side, so paths agree on both.
        vqtest::hostSet("writable", dir);
        // Work queued by an earlier test runs first and the calls recorded so far are dropped
        // after it. Both happen before the receiver is registered, so a late answer cannot be
        // counted in this test.
        vqtest::pump();
        vqtest::takeCalls();
        receiver = new Receiver();
        auto* camera = vq::CameraManager::getInstance();
        // The cast turns a pointer to a Receiver method into the general handler type. That is
        // valid only while the target passed with it really is a Receiver.
        camera->setSuccessEvent(receiver, static_cast<vq::CameraManager::SuccessHandler>(&Receiver::onPhoto));
        camera->setCancelEvent(receiver, static_cast<vq::CameraManager::CancelHandler>(&Receiver::onCancel));
    }
    void TearDown() override {
        auto* camera = vq::CameraManager::getInstance();
        // The handlers are cleared before the receiver is released, so no facade is left pointing
        // at it.
        camera->setSuccessEvent(nullptr, nullptr);
        camera->setCancelEvent(nullptr, nullptr);
        camera->setSuccessEvent2(nullptr, nullptr);
        vq::VideoManager::getInstance()->setSuccessEvent(nullptr, nullptr);
        vq::AudioRecManager::getInstance()->setRecordingEndEvent(nullptr, nullptr);
        // TearDown also runs when an ASSERT ended SetUp early, and then the receiver may not exist
        // yet.
        if (receiver) receiver->release();
        // Whatever is still queued runs now, with the handlers gone, instead of in the next test.
        vqtest::pump();
    }

    // Copies the bytes into a new Java array. The result is a local reference, which the caller
    // deletes when done.
    jbyteArray bytes(const std::vector<unsigned char>& data) {
        jbyteArray a = env->NewByteArray(static_cast<jsize>(data.size()));
        env->SetByteArrayRegion(a, 0, static_cast<jsize>(data.size()), reinterpret_cast<const jbyte*>(data.data()));
        return a;
    }

    JNIEnv* env = nullptr;
    std::string dir;
    Receiver* receiver = nullptr;
};

TEST_F(Media, CameraAndLibraryAreNotAvailableAndAnswerWithCancel) {
    auto* camera = vq::CameraManager::getInstance();
    engine::LogCapture log;
    EXPECT_FALSE(camera->hasCamera());
    EXPECT_TRUE(log.contains("hasCameraJNI", "CameraBridge"));
    camera->showCameraView(0, 0, 640, 480, 1, "photo");
    // The host receives the name and the number before it; the position and size do not appear in
    // the call.
    EXPECT_EQ(vqtest::takeCalls(), "EnginekitHelperExt.showCameraView(photo, 1)\n");
    EXPECT_EQ(receiver->cancels, 0) << "the answer never arrives inside the call";
    vqtest::pump();
    EXPECT_EQ(receiver->cancels, 1);
    EXPECT_TRUE(log.contains("callCancel-Camera", "API JNI"));
    EXPECT_TRUE(log.contains("camera cancel button clicked", "CameraBridge"));

    // Of these arguments the host sees the second and the last, as the expected "selfie, 2" shows.
    camera->showCameraViewWithAnimation(9, 2, "ignored", 7, "selfie");
    camera->showLibraryView(1, 2, 3, 4);
    EXPECT_EQ(vqtest::takeCalls(),
              "EnginekitHelperExt.showCameraView(selfie, 2)\nEnginekitHelperExt.showLibraryView()\n");
    vqtest::pump();
    // One cancel from the first call and one for each of the two calls after it.
    EXPECT_EQ(receiver->cancels, 3);
    EXPECT_TRUE(receiver->photos.empty());
}

TEST_F(Media, CameraEntryPointDeliversAPhoto) {
    std::vector<unsigned char> px(2 * 3 * 4);
    // The 24 bytes run from 0 to 161 in steps of 7, so no two are equal and any misplaced byte
    // shows.
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7);
    jbyteArray a = bytes(px);
    Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(env, nullptr, a, 2, 3);
    // No pump is needed: the entry point calls the handler before it returns.
    ASSERT_EQ(receiver->photos.size(), 1u);
    EXPECT_EQ(receiver->photos[0], px);
    // 2 x 3 and 3 x 2 take the same number of bytes, so only the width reveals swapped sizes.
    EXPECT_EQ(receiver->widths[0], 2u);
    // Without a receiver the buffer is freed here (the sanitizer run checks for a leak).
    vq::CameraManager::getInstance()->setSuccessEvent(nullptr, nullptr);
    Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(env, nullptr, a, 2, 3);
    EXPECT_EQ(receiver->photos.size(), 1u);
    env->DeleteLocalRef(a);
}

TEST_F(Media, CameraEntryPointRefusesSizesThatDoNotFitTheArray) {
    std::vector<unsigned char> px(16);  // 2 x 2 pixels
    jbyteArray a = bytes(px);
    // The array holds 16 bytes. 3 x 2 and 2 x 3 need 24. -2 x -2 multiplies to 4 pixels and would
    // fit exactly if the signs were not checked. 65536 x 65536 is 2 to the power 32, which wraps
    // to 0 in 32 bits, and 0x7FFFFFFF pixels overflow once multiplied by four bytes.
    struct Case {
        int w, h;
    } cases[] = {{3, 2}, {2, 3}, {0, 2}, {2, -1}, {-2, -2}, {65536, 65536}, {0x7FFFFFFF, 1}};
    engine::LogCapture log;
    for (const auto& c : cases) {
        Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(env, nullptr, a, c.w, c.h);
    }
    // A null array is refused like a wrong size and makes the eighth refusal after the seven
    // cases.
    Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(env, nullptr, nullptr, 1, 1);
    EXPECT_TRUE(receiver->photos.empty());
    EXPECT_EQ(receiver->cancels, 8) << "each refusal reaches the caller as a cancel";
    EXPECT_EQ(log.count("do not fit", "API JNI"), 8u);
    // 2 x 2 x 4 is exactly 16 bytes, the upper limit for this array.
    Java_com_vodaduzodiza_camera_CameraEventHandlerBridge_callSuccess(env, nullptr, a, 2, 2);
    EXPECT_EQ(receiver->photos.size(), 1u) << "sizes that fit are delivered";
    env->DeleteLocalRef(a);
}

TEST_F(Media, CameraCallbacksNeedTargetAndCallback) {
    auto* camera = vq::CameraManager::getInstance();
    unsigned char* px = new unsigned char[4]{1, 2, 3, 4};
    // When the call returns false the buffer still belongs to the caller, which is why the same
    // pointer can be passed again below.
    EXPECT_FALSE(camera->callSuccess2(px, 1, 1, true, 2.0f, 90.0f, engine::Vec2(3, 4))) << "nothing stored";
    camera->setSuccessEvent2(receiver, static_cast<vq::CameraManager::Success2Handler>(&Receiver::onPhoto2));
    engine::LogCapture log;
    // True means the handler was called; onPhoto2 has freed the buffer by then, so px must not be
    // used after this line.
    EXPECT_TRUE(camera->callSuccess2(px, 1, 1, true, 2.0f, 90.0f, engine::Vec2(3, 4)));
    EXPECT_EQ(receiver->photos2, 1);
    EXPECT_TRUE(receiver->last2.frontCamera);
    EXPECT_FLOAT_EQ(receiver->last2.rotation, 90.0f);
    EXPECT_EQ(receiver->last2.position, engine::Vec2(3, 4));
    EXPECT_TRUE(log.contains("successListerner2W: 1, H: 1 frontCamera:1 scale:2.000000"));

    camera->setCancelEvent(receiver, nullptr);
    camera->callCancel();
    EXPECT_EQ(receiver->cancels, 0) << "a target without a callback calls nothing";

    std::vector<std::string> calls;
    // The functions capture the local list by reference and the camera manager outlives this test,
    // so both are reset at the end; TearDown does not do it.
    camera->setCameraZoomFunction([&](float z) { calls.push_back("zoom " + std::to_string(int(z))); });
    camera->setCameraPositionFunction([&](float x, float y) { calls.push_back("pos " + std::to_string(int(x + y))); });
    camera->callCameraZoomFunction(3);
    camera->callCameraPositionFunction(1, 2);
    camera->callCameraRotationFunction(5);  // none stored
    camera->callCameraDrawFunction();
    camera->callCameraPhotoTookFunction();
    // Two entries for five calls: the three without a stored function are skipped.
    EXPECT_EQ(calls, (std::vector<std::string>{"zoom 3", "pos 3"}));
    camera->setCameraZoomFunction(nullptr);
    camera->setCameraPositionFunction(nullptr);
}

TEST_F(Media, VideoReportsFailureAtOnce) {
    auto* video = vq::VideoManager::getInstance();
    video->setSuccessEvent(receiver, static_cast<vq::VideoManager::SuccessHandler>(&Receiver::onBool));
    EXPECT_FALSE(video->hasCamera());
    engine::LogCapture log;
    video->showCameraView(1, "clip");
    // The answer arrives inside the call, before any pump, unlike the camera's cancel.
    EXPECT_EQ(receiver->bools, std::vector<bool>{false});
    EXPECT_TRUE(log.contains("video saved succesfully"));
    EXPECT_EQ(vqtest::takeCalls(), "") << "the host is not asked";
}

TEST_F(Media, MicrophoneIsNotAvailable) {
    auto* rec = vq::AudioRecManager::getInstance();
    EXPECT_FALSE(rec->startRecording(2.5f, "voice.m4a"));
    // The path is set although the recording did not start.
    EXPECT_EQ(rec->getRecordingPath(), dir + "voice.m4a");
    rec->stopRecording();
    EXPECT_EQ(vqtest::takeCalls(), "AudioRecordManager.startRecordingWithFilename_(2.5, " + dir +
                                       "voice.m4a)\nAudioRecordManager.stopRecording_()\n");
    EXPECT_FALSE(vq::startRecordingJNI(1.0f));
    EXPECT_EQ(vq::playRecordJNI(4), -1);
    vq::stopRecordJNI(4);
    EXPECT_FALSE(vq::deleteRecordJNI(4));
    vq::setVolumeJNI(0.5f);
    // The desktop host reports 1.0 even though 0.5 was just set, so its volume cannot be used to
    // check the setter; the recorded call does that.
    EXPECT_FLOAT_EQ(vq::getVolumeJNI(), 1.0f);
    EXPECT_EQ(vqtest::takeCalls(),
              "AudioRecordManager.startRecording_(1.0)\nAudioRecordManager.playRecord_(4)\n"
              "AudioRecordManager.stopRecord_(4)\nAudioRecordManager.deleteRecord_(4)\n"
              "AudioRecordManager.setVolume_(0.5)\nAudioRecordManager.getVolume_()\n");
    // The manager's own methods give the same failure values as the functions above, but make no
    // host call: the empty list checked further down covers these lines too.
    EXPECT_EQ(rec->playRecord(1), -1);
    EXPECT_FALSE(rec->deleteRecord(1));
    EXPECT_FLOAT_EQ(rec->getVolume(), 1.0f);
    EXPECT_EQ(rec->getFullPath(), "");

    // A name that would leave the writable folder is refused before the host is asked.
    for (const char* bad : {"../escape.m4a", "/tmp/abs.m4a", "a/../../b", ""}) {
        // The third name starts by going into a folder and then climbs two levels, so looking at
        // the beginning of a name is not enough. An empty name is refused as well.
        EXPECT_FALSE(rec->startRecording(1.0f, bad)) << bad;
    }
    EXPECT_EQ(vqtest::takeCalls(), "");
    // A refused name leaves the last accepted path in place.
    EXPECT_EQ(rec->getRecordingPath(), dir + "voice.m4a");

    // The temporary stream closes at the end of this statement, so the file is complete on disk
    // before it is deleted.
    std::ofstream(dir + "voice.m4a") << "x";
    // Takes no name: it removes the file at the current recording path.
    rec->deleteRecording();
    EXPECT_FALSE(std::ifstream(dir + "voice.m4a").good());
}

TEST_F(Media, RecordingEndReachesTheTarget) {
    auto* rec = vq::AudioRecManager::getInstance();
    // With no target the code is dropped, not kept for later; the target registered below receives
    // 7 alone.
    Java_com_dwolvix_audiorecord_AudioRecordEventHandlerBridge_callRecordingEnd(env, nullptr, 5);  // none stored
    struct EndNode : engine::Node {
        std::vector<int> codes;
        void onEnd(int code) { codes.push_back(code); }
    };
    auto* end = new EndNode();
    rec->setRecordingEndEvent(end, static_cast<vq::AudioRecManager::EndHandler>(&EndNode::onEnd));
    engine::LogCapture log;
    Java_com_dwolvix_audiorecord_AudioRecordEventHandlerBridge_callRecordingEnd(env, nullptr, 7);
    EXPECT_EQ(end->codes, std::vector<int>{7});
    EXPECT_TRUE(log.contains("callRecordingEnd", "API JNI"));
    // The manager must let go of the target before the test gives up its reference to the node.
    rec->setRecordingEndEvent(nullptr, nullptr);
    end->release();
}

TEST_F(Media, BusyIndicatorAndSplash) {
    engine::LogCapture log;
    vq::ProgressWheel::show(true);
    vq::ProgressWheel::hide();
    // Showing and hiding leave two lines with the same text, so the log cannot tell them apart;
    // the host calls below can.
    EXPECT_EQ(log.count("jni:showProgressWheel"), 2u);
    // These two lead to no host call. The splash lines expected below match the arguments of
    // showJNI and hideJNI.
    vq::SplashFade::show(1.0f);
    vq::SplashFade::hide(1.0f);
    vq::showJNI(true, engine::Vec2(0.5f, 0.25f), 2.0f);
    vq::hideJNI(false, 0.5f);
    EXPECT_EQ(vqtest::takeCalls(),
              "EnginekitHelperExt.showProgressWheel(true)\nEnginekitHelperExt.hideProgressWheel()\n"
              "EnginekitHelperExt.showSplash(true, 0.5, 0.25, 2.0)\nEnginekitHelperExt.hideSplash(false, 0.5)\n");
}

TEST_F(Media, FacadesOfOtherPlatforms) {
    auto* zip = vq::ZipManager::getInstance();
    EXPECT_FALSE(zip->createZipFileAtPathWithFilesAtPaths("a", "b"));
    EXPECT_FALSE(zip->unzipFiles("a", "b"));
    struct EndNode : engine::Node {
        std::vector<int> codes;
        void onEnd(int code) { codes.push_back(code); }
    };
    auto* n = new EndNode();
    // Ended without a target: nothing is kept, so the node below sees code 2 alone.
    zip->callZipEnded(1);
    zip->setZipEndedEvent(n, static_cast<vq::ZipManager::EndHandler>(&EndNode::onEnd));
    zip->callZipEnded(2);
    EXPECT_EQ(n->codes, std::vector<int>{2});
    zip->setZipEndedEvent(nullptr, nullptr);
    n->release();
    auto* share = vq::InstagramShareManager::getInstance();
    EXPECT_FALSE(share->shareImgFromPathToInstagram("/x.png"));
    share->setCallback(receiver, static_cast<vq::InstagramShareManager::ResultHandler>(&Receiver::onBool));
    share->callback(true);
    EXPECT_EQ(receiver->bools, std::vector<bool>{true});
    // TearDown does not clear this callback, and the receiver is released there.
    share->setCallback(nullptr, nullptr);
}

TEST_F(Media, DialogClickRefusesANegativeIndex) {
    auto* nm = vq::NativeManager::shared();
    nm->dialogClick(0);  // empties what earlier alerts left
    std::vector<std::string> clicked;
    // Both buttons write to a local list, so they must not stay stored after the test.
    nm->showDialog("T", "M", {"A", [&] { clicked.push_back("a"); }}, {"B", [&] { clicked.push_back("b"); }});
    // The first pass already empties the list of buttons, so -2 and INT32_MIN meet an empty one.
    // INT32_MIN is the value that cannot be negated within 32 bits.
    for (int index : {-1, -2, INT32_MIN}) {
        Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(env, nullptr, index);
        EXPECT_TRUE(clicked.empty()) << index;
    }
    Java_com_vodaduzodiza_enginekit_EnginekitHandlerExt_dialogClick(env, nullptr, 0);
    EXPECT_TRUE(clicked.empty()) << "the negative index still emptied the list";
    // Drops the host calls made for the dialog, which are not checked here.
    vqtest::takeCalls();
}

// ---- YUV ------------------------------------------------------------------------------------

std::vector<uint8_t> image(int w, int h, const std::vector<std::array<int, 3>>& colours) {
    std::vector<uint8_t> px;
    for (int i = 0; i < w * h; ++i) {
        // Colours repeat by pixel index across row ends. With two colours and a width of 3, row 1
        // starts at pixel 3 and so with the second colour.
        const auto& c = colours[static_cast<size_t>(i) % colours.size()];
        px.insert(px.end(), {uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255});
    }
    return px;
}

TEST(Yuv, WhiteAndBlack) {
    // Luma runs from 16 for black to 235 for white, not from 0 to 255, and colours without a tint
    // have both chroma values at 128. Red and blue push one chroma value each towards its upper
    // end.
    struct Case {
        std::array<int, 3> rgb;
        int y, u, v;
    } cases[] = {{{255, 255, 255}, 235, 128, 128}, {{0, 0, 0}, 16, 128, 128}, {{255, 0, 0}, 81, 90, 239},
                 {{0, 0, 255}, 40, 239, 110}};
    for (const auto& c : cases) {
        auto px = image(2, 2, {c.rgb});
        std::vector<uint8_t> out(vq::yuv420p_size(2, 2));
        ASSERT_TRUE(vq::rgba8888_to_yuv420p(px.data(), 2, 2, out.data(), out.size()));
        // A 2 x 2 image gives four luma bytes and a single U and V, six bytes in all.
        EXPECT_EQ(out, (std::vector<uint8_t>{uint8_t(c.y), uint8_t(c.y), uint8_t(c.y), uint8_t(c.y), uint8_t(c.u),
                                             uint8_t(c.v)}));
    }
}

TEST(Yuv, FourByTwoTakesPixelsZeroAndTwo) {
    // Row 0: red, green, green, white; row 1: black.
    std::vector<uint8_t> px = image(4, 1, {{255, 0, 0}, {0, 255, 0}, {0, 255, 0}, {255, 255, 255}});
    auto row1 = image(4, 1, {{0, 0, 0}});
    px.insert(px.end(), row1.begin(), row1.end());
    // 8 luma bytes plus one U and one V for each of the two 2 x 2 blocks.
    EXPECT_EQ(vq::yuv420p_size(4, 2), 12u);
    std::vector<uint8_t> planar(12), semi(12);
    ASSERT_TRUE(vq::rgba8888_to_yuv420p(px.data(), 4, 2, planar.data(), planar.size()));
    ASSERT_TRUE(vq::rgba8888_to_yuv420sp(px.data(), 4, 2, semi.data(), semi.size()));
    // Red is 81, green 144, white 235 and black 16. Luma is kept for every pixel and is the same
    // in both layouts.
    const std::vector<uint8_t> luma = {81, 144, 144, 235, 16, 16, 16, 16};
    EXPECT_EQ(std::vector<uint8_t>(planar.begin(), planar.begin() + 8), luma);
    // U of pixels 0 and 2, then their V.
    EXPECT_EQ(std::vector<uint8_t>(planar.begin() + 8, planar.end()), (std::vector<uint8_t>{90, 54, 239, 34}));
    EXPECT_EQ(std::vector<uint8_t>(semi.begin(), semi.begin() + 8), luma);
    // The same four values as above, now as U and V pairs. Red gives 90 and 239, green 54 and 34;
    // averaging over a block would mix in the black row and give other numbers.
    EXPECT_EQ(std::vector<uint8_t>(semi.begin() + 8, semi.end()), (std::vector<uint8_t>{90, 239, 54, 34}));
}

TEST(Yuv, OddSizesFitTheirBuffers) {
    // Chroma sizes round up: 3 x 3 has 9 luma bytes and 2 x 2 blocks, so 9 + 4 + 4 = 17, and 5 x 1
    // has 5 + 3 + 3 = 11. A side of zero or less gives size 0.
    struct Case {
        int w, h;
        size_t size;
    } cases[] = {{1, 1, 3}, {3, 3, 17}, {3, 2, 10}, {5, 1, 11}, {1, 7, 15}, {4, 2, 12}, {0, 4, 0}, {-1, 2, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(vq::yuv420p_size(c.w, c.h), c.size) << c.w << " x " << c.h;
        EXPECT_EQ(vq::yuv420sp_size(c.w, c.h), c.size);
        // Nothing to convert, and c.size - 1 below would wrap round to a huge number.
        if (c.size == 0) continue;
        auto px = image(c.w, c.h, {{255, 0, 0}, {0, 0, 255}});
        // A guard after the buffer shows any write past its end.
        std::vector<uint8_t> out(c.size + 8, 0xAB);
        // The converter is told the exact size, not that of the vector, so the eight guard bytes
        // are outside its limit.
        ASSERT_TRUE(vq::rgba8888_to_yuv420p(px.data(), c.w, c.h, out.data(), c.size));
        for (size_t i = c.size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB) << c.w << " x " << c.h;
        // Restores the guard and wipes the first result before the second layout uses the same
        // buffer.
        std::fill(out.begin(), out.end(), 0xAB);
        ASSERT_TRUE(vq::rgba8888_to_yuv420sp(px.data(), c.w, c.h, out.data(), c.size));
        for (size_t i = c.size; i < out.size(); ++i) EXPECT_EQ(out[i], 0xAB);
        EXPECT_FALSE(vq::rgba8888_to_yuv420p(px.data(), c.w, c.h, out.data(), c.size - 1)) << "a short buffer";
    }
    // 3 x 3: chroma from (0,0), (2,0), (0,2), (2,2); pixel k has colour k % 2 (red, blue).
    auto px = image(3, 3, {{255, 0, 0}, {0, 0, 255}});
    // 9 luma bytes come first, so U starts at index 9 and V at 13.
    std::vector<uint8_t> out(17);
    ASSERT_TRUE(vq::rgba8888_to_yuv420p(px.data(), 3, 3, out.data(), out.size()));
    // Sampled pixels 0, 2, 6, 8 are all red.
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 9, out.end()),
              (std::vector<uint8_t>{90, 90, 90, 90, 239, 239, 239, 239}));
    // A missing source is refused even though the output buffer is large enough.
    EXPECT_FALSE(vq::rgba8888_to_yuv420p(nullptr, 3, 3, out.data(), out.size()));
}

}  // namespace
