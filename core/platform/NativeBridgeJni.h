#pragma once
// The game's wrappers of the host helper class's static methods. Each looks its method up at the
// call (tag "NativeBridge", or "DebuggerBridge" for the debug queries) and returns the given
// default without calling anything when the lookup fails.

#include <string>

#include "JniCall.h"

// The host helper class, "com/vodaduzodiza/enginekit/EnginekitHelperExt". Read at every lookup.
extern const char* kJNIPackageName;
// The same text under its second, historical name.
extern const char* kJNIPakageName;

namespace vq {

// Lookup helpers of the two wrapper groups on the helper class.
const JniStaticMethodLookup& nativeBridgeLookup();    // tag "NativeBridge"
const JniStaticMethodLookup& debuggerBridgeLookup();  // tag "DebuggerBridge"

// ---- NativeBridge: the facade's host calls --------------------------------------------------
bool openUrlJNI(const std::string& url);                  // false on failure
bool canOpenUrlJNI(const std::string& url);               // false
std::string getManufacturerJNI();                         // ""
std::string getVersionNameJNI();                          // ""
void isMuteHWButtonJNI();
bool isNetworkConnectedJNI();                             // false
int getAndroidVersionJNI();                               // 0
bool removeUserDefaultJNI();                              // false
void setKeyboardTypeJNI(int type);                        // logs "set keyboard type jni"
void closeKeyboardJNI();
void saveImageToLibraryJNI(const std::string& fileName);
void showDialogJNI(const std::string& title, const std::string& message, const std::string& button);
void showDialogJNI(const std::string& title, const std::string& message, const std::string& first,
                   const std::string& second);
void playVideoJNI(const std::string& name);
void presentLocalNotificationJNI(const std::string& text1, const std::string& text2, const std::string& text3,
                                 const std::string& text4, bool flag, int int1, int int2, int int3,
                                 const std::string& text6);
void cancelLocalNotificationJNI(const std::string& text1, const std::string& text2);
bool copyAssetsJNI(const std::string& from, const std::string& to);  // false
void replaceFileJNI(const std::string& from, const std::string& to);
bool replaceInFileJNI(const std::string& file, const JniStringMap& replacements);  // false
void shareFileJNI(const std::string& text1, const std::string& text2, const std::string& text3,
                  const std::string& text4);
double getInchesJNI();  // 0
void setAutotestingTextJNI(const std::string& text);

// ---- DebuggerBridge: the debug queries ------------------------------------------------------
bool getTestEnvEnabledJNI();                      // false
bool getFlagByNumberJNI(int number);              // false
std::string getValueForKeyJNI(const std::string& text1, const std::string& text2, const std::string& text3);  // ""
bool isLanguageOnJNI();                           // false
std::string initLanguageDisplayJNI();             // ""
void initVersionNumberDisplayJNI();
void initMemoryDisplayJNI();
void initFlagsDisplayJNI();

}  // namespace vq
