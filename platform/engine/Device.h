#pragma once
// Device properties the host reports.

namespace engine {

class Device {
  public:
    // Dots per inch of the screen (default 160).
    static int getDPI();
    static void setDPI(int dpi);
    // Recorded; the window host also disables the screen saver.
    static void setKeepScreenOn(bool on);
    static bool isKeepScreenOn();
    // Called on every change of the keep-screen-on flag (installed by the window host).
    static void setKeepScreenOnHandler(void (*handler)(bool on));
};

}  // namespace engine
