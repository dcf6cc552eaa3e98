#pragma once
// Frame callbacks of an animation and the queue in which they wait for the frame to be drawn.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ZIR {

class Core;

// Reference counted: create with new (count 0); every holder (a core's list, the pool) counts
// once, and the callback deletes itself when the last one lets go.
class Callback {
  public:
    using Function = std::function<void(Callback*)>;

    // Runs when the played sequence reaches the callback's frame index.
    static const std::string CALLBACK_TYPE_NORMAL;     // "normal"
    // Runs when the played range ends.
    static const std::string CALLBACK_TYPE_ENDFRAME;   // "endframe"
    // Runs after every frame that the clock draws.
    static const std::string CALLBACK_TYPE_EVERYFRAME; // "everyframe"

    Callback() = default;
    Callback(const std::string& type, Function function) { reset(type, std::move(function)); }
    // A "normal" callback for the sequence index `frame`.
    Callback(uint32_t frame, Function function) { reset(frame, std::move(function)); }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    void reset(const std::string& type, Function function);
    // Makes it a "normal" callback for the sequence index `frame`.
    void reset(uint32_t frame, Function function);
    // Stores the core as parent, then calls the function (when set) with this callback.
    void exec(Core* core);

    uint32_t getFrame() const { return m_frame; }
    const std::string& getType() const { return m_type; }
    Core* getParent() const { return m_parent; }
    int getReferenceCount() const { return m_refs; }
    void refInc() { ++m_refs; }
    // Deletes the callback when the count reaches 0.
    void refDec();

  private:
    ~Callback() = default;
    int m_refs = 0;
    uint32_t m_frame = 0;
    Function m_function;
    Core* m_parent = nullptr;
    std::string m_type = CALLBACK_TYPE_NORMAL;
};

// The process-wide queue of callbacks due after the frame being drawn. Main thread only.
class CallbackPool {
  public:
    static CallbackPool m_instance;

    // Appends (counting a reference).
    void push(Callback* callback);
    // Runs every queued callback in queue order with `core`, then releases them. A callback that
    // updates another core meanwhile sees only what that update queues.
    void execute(Core* core);
    // Releases every queued callback without running it.
    void clear();
    size_t size() const { return m_queue.size(); }

  private:
    std::vector<Callback*> m_queue;
};

}  // namespace ZIR
