#pragma once
// The replay script of `--script FILE`: plain text, one event a line.
//
//   # comment (also after an event); blank lines are skipped
//   FRAME touch-down ID X Y     a finger (host pointer ID, 0..1000) goes down at X Y
//   FRAME touch-move ID X Y
//   FRAME touch-up ID X Y
//   FRAME touch-cancel ID X Y
//   FRAME key CODE              press and release (the game reacts on release)
//   FRAME key-down CODE         press only
//   FRAME key-up CODE           release only
//   FRAME background            the application goes to the background
//   FRAME foreground            and comes back
//   FRAME screenshot NAME       writes <out>/NAME.png after the frame is drawn
//   FRAME quit                  ends the run after the frame
//
// FRAME counts frame steps from 1. Input and lifecycle events of frame F are delivered before
// step F (so step F sees them); screenshots and quit happen after step F. Events of one frame keep
// their file order. X Y are frame pixels with the origin at the top left, as a mouse reports them.
// CODE is an engine key code (a number) or one of back, left, right, up, down, center, enter.
// NAME holds letters, digits, '_', '-' and '.' (not first); ".png" is added unless present.

#include <string>
#include <vector>

namespace host {

struct ScriptEvent {
    enum class Kind {
        TOUCH_DOWN,
        TOUCH_MOVE,
        TOUCH_UP,
        TOUCH_CANCEL,
        KEY,
        KEY_DOWN,
        KEY_UP,
        BACKGROUND,
        FOREGROUND,
        SCREENSHOT,
        QUIT,
    };
    long frame = 0;
    Kind kind = Kind::QUIT;
    // Touches.
    int id = 0;
    float x = 0, y = 0;
    // Keys: the engine code.
    int keyCode = 0;
    // Screenshots: the file name, ".png" included.
    std::string name;
    // Line in the script (from 1).
    int line = 0;

    // Delivered before the frame step (input, lifecycle) rather than after it.
    bool isBeforeStep() const { return kind != Kind::SCREENSHOT && kind != Kind::QUIT; }
};

class Script {
  public:
    // Parses the whole text; on the first bad line returns false with "line N: <reason>" in
    // `error` and keeps no events.
    bool parse(const std::string& text, std::string& error);
    // Reads and parses a file; a missing file is an error naming it.
    bool loadFile(const std::string& path, std::string& error);

    // Every event, ordered by frame, file order within a frame.
    const std::vector<ScriptEvent>& events() const { return _events; }
    // Events of `frame` in order: before the step (`beforeStep` true) or after it.
    std::vector<const ScriptEvent*> eventsAt(long frame, bool beforeStep) const;
    // Highest frame named (0 when empty).
    long lastFrame() const { return _events.empty() ? 0 : _events.back().frame; }
    bool empty() const { return _events.empty(); }

  private:
    std::vector<ScriptEvent> _events;
};

// Engine key code of a script key word or number; false for anything else.
bool parseScriptKey(const std::string& word, int& code);

// Whether `name` is an acceptable screenshot name (see above; without the ".png" rule).
bool isSafeShotName(const std::string& name);

}  // namespace host
