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

    // The device's wall clock in seconds since 1970: the system clock unless the host installed
    // its own (the headless host's clock starts at a given time and advances with the frames).
    // Any thread.
    static double currentTime();
    // Installs `clock` as the device's wall clock; null restores the system clock.
    static void setClock(double (*clock)());
};

}  // namespace engine
