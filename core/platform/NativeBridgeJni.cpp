/*
 * Wraps static Java methods of the host class in plain C++ functions. The functions ending in JNI
 * each call one Java method, through `callStatic` when it returns a value and `callStaticVoid`
 * when it does not. The value written after the signature is what a failed call returns, so a
 * caller can't tell a failure from a host that answers the same. Each signature has to match both
 * the Java method and the order of the C++ arguments, since the method is looked up by that text
 * at run time.
 */
#include "NativeBridgeJni.h"

#include "engine/Log.h"

// Written with slashes, the form JNI uses for class names. The lookups take the address of this
// variable.
const char* kJNIPackageName = "com/vodaduzodiza/enginekit/EnginekitHelperExt";
// A separate variable with the same text: assigning to one does not change the other.
const char* kJNIPakageName = "com/vodaduzodiza/enginekit/EnginekitHelperExt";

namespace vq {


const JniStaticMethodLookup& nativeBridgeLookup() {
    static const JniStaticMethodLookup lookup(&kJNIPackageName, "NativeBridge");
    return lookup;
}

// Names the same Java class as `nativeBridgeLookup`; only the tag differs.
const JniStaticMethodLookup& debuggerBridgeLookup() {
    static const JniStaticMethodLookup lookup(&kJNIPackageName, "DebuggerBridge");
    return lookup;
}

// False covers both a host that did not open the address and a call that failed.
bool openUrlJNI(const std::string& url) {
    return callStatic(nativeBridgeLookup(), "openUrl", "(Ljava/lang/String;)Z", false, url);
}

bool canOpenUrlJNI(const std::string& url) {
    return callStatic(nativeBridgeLookup(), "canOpenUrl", "(Ljava/lang/String;)Z", false, url);
}

std::string getManufacturerJNI() {
    return callStatic(nativeBridgeLookup(), "getManufacturer", "()Ljava/lang/String;", std::string());
}

std::string getVersionNameJNI() {
    return callStatic(nativeBridgeLookup(), "getVersionName", "()Ljava/lang/String;", std::string());
}

// The signature ends in V, so no mute state comes back from this call.
void isMuteHWButtonJNI() { callStaticVoid(nativeBridgeLookup(), "isMuteHWButton", "()V"); }

// A failed call reads as "not connected".
bool isNetworkConnectedJNI() { return callStatic(nativeBridgeLookup(), "isNetworkConnected", "()Z", false); }

// 0 stands for a failed call, so a test for a minimum version then takes the branch for old
// systems.
int getAndroidVersionJNI() { return callStatic(nativeBridgeLookup(), "getAndroidVersion", "()I", 0); }

bool removeUserDefaultJNI() { return callStatic(nativeBridgeLookup(), "removeUserDefault", "()Z", false); }

void setKeyboardTypeJNI(int type) {
    // Logged before the call, so the line shows the request, not its success.
    engine::logPrint(engine::LOG_DEBUG, nativeBridgeLookup().tag(), "set keyboard type jni");
    callStaticVoid(nativeBridgeLookup(), "setKeyboardType", "(I)V", type);
}

void closeKeyboardJNI() { callStaticVoid(nativeBridgeLookup(), "closeKeyboard", "()V"); }

void saveImageToLibraryJNI(const std::string& fileName) {
    callStaticVoid(nativeBridgeLookup(), "saveImageToLibrary", "(Ljava/lang/String;)V", fileName);
}

// Both overloads call a Java method named showDialog, and the signature picks between them: three
// strings here for one button, four below for two.
void showDialogJNI(const std::string& title, const std::string& message, const std::string& button) {
    callStaticVoid(nativeBridgeLookup(), "showDialog", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V",
                   title, message, button);
}

void showDialogJNI(const std::string& title, const std::string& message, const std::string& first,
                   const std::string& second) {
    callStaticVoid(nativeBridgeLookup(), "showDialog",
                   "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", title, message,
                   first, second);
}

void playVideoJNI(const std::string& name) {
    callStaticVoid(nativeBridgeLookup(), "playVideo", "(Ljava/lang/String;)V", name);
}

void presentLocalNotificationJNI(const std::string& text1, const std::string& text2, const std::string& text3,
                                 const std::string& text4, bool flag, int int1, int int2, int int3,
                                 const std::string& text6) {
    // Read against the arguments, the signature is four strings, the flag as Z, three ints as III
    // and one last string. Swapping two values of the same type would still match it, so the order
    // needs care.
    callStaticVoid(nativeBridgeLookup(), "presentLocalNotification",
                   "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;ZIIILjava/lang/String;)V",
                   text1, text2, text3, text4, flag, int1, int2, int3, text6);
}

void cancelLocalNotificationJNI(const std::string& text1, const std::string& text2) {
    callStaticVoid(nativeBridgeLookup(), "cancelLocalNotification", "(Ljava/lang/String;Ljava/lang/String;)V", text1,
                   text2);
}

// The host's answer comes back here, while `replaceFileJNI` below returns nothing and its caller
// learns of no failure.
bool copyAssetsJNI(const std::string& from, const std::string& to) {
    return callStatic(nativeBridgeLookup(), "copyAssets", "(Ljava/lang/String;Ljava/lang/String;)Z", false, from, to);
}

void replaceFileJNI(const std::string& from, const std::string& to) {
    callStaticVoid(nativeBridgeLookup(), "replaceFile", "(Ljava/lang/String;Ljava/lang/String;)V", from, to);
}

// The replacements reach Java as one java.util.Map, so a single call carries all the pairs.
bool replaceInFileJNI(const std::string& file, const JniStringMap& replacements) {
    return callStatic(nativeBridgeLookup(), "replaceInFile", "(Ljava/lang/String;Ljava/util/Map;)Z", false, file,
                      replacements);
}

void shareFileJNI(const std::string& text1, const std::string& text2, const std::string& text3,
                  const std::string& text4) {
    callStaticVoid(nativeBridgeLookup(), "shareFile",
                   "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", text1, text2, text3,
                   text4);
}

// A failed call gives 0.0, so check the result before dividing by it.
double getInchesJNI() { return callStatic(nativeBridgeLookup(), "getInches", "()D", 0.0); }

void setAutotestingTextJNI(const std::string& text) {
    callStaticVoid(nativeBridgeLookup(), "setAutotestingText", "(Ljava/lang/String;)V", text);
}

// False on failure, so the test environment counts as off when the host can't be asked.
bool getTestEnvEnabledJNI() { return callStatic(debuggerBridgeLookup(), "getTestEnvEnabled", "()Z", false); }

bool getFlagByNumberJNI(int number) {
    return callStatic(debuggerBridgeLookup(), "getFlagByNumber", "(I)Z", false, number);
}

// The empty string after the signature is the failure result, not an argument; the three texts
// after it are what Java receives, in that order.
std::string getValueForKeyJNI(const std::string& text1, const std::string& text2, const std::string& text3) {
    return callStatic(debuggerBridgeLookup(), "getValueForKey",
                      "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", std::string(),
                      text1, text2, text3);
}

bool isLanguageOnJNI() { return callStatic(debuggerBridgeLookup(), "isLanguageOn", "()Z", false); }

// Returns text from the host, unlike the three display calls below, which return nothing; the text
// is empty when the call fails.
std::string initLanguageDisplayJNI() {
    return callStatic(debuggerBridgeLookup(), "initLanguageDisplay", "()Ljava/lang/String;", std::string());
}

void initVersionNumberDisplayJNI() { callStaticVoid(debuggerBridgeLookup(), "initVersionNumberDisplay", "()V"); }

void initMemoryDisplayJNI() { callStaticVoid(debuggerBridgeLookup(), "initMemoryDisplay", "()V"); }

void initFlagsDisplayJNI() { callStaticVoid(debuggerBridgeLookup(), "initFlagsDisplay", "()V"); }

}  // namespace vq
