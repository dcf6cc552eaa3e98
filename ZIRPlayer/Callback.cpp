/*
 * Callbacks wait in a reference-counted queue until execute runs them with a core; the queue's own
 * reference keeps each one alive while its function runs.
 */
#include "ZIRPlayer/Callback.h"

namespace ZIR {

const std::string Callback::CALLBACK_TYPE_NORMAL = "normal";
const std::string Callback::CALLBACK_TYPE_ENDFRAME = "endframe";
const std::string Callback::CALLBACK_TYPE_EVERYFRAME = "everyframe";

CallbackPool CallbackPool::m_instance;

void Callback::reset(const std::string& type, Function function) {
    m_type = type;
    m_function = std::move(function);
}

void Callback::reset(uint32_t frame, Function function) {
    m_type = CALLBACK_TYPE_NORMAL;
    m_frame = frame;
    m_function = std::move(function);
}

void Callback::exec(Core* core) {
    m_parent = core;
    if (m_function) m_function(this);
}

void Callback::refDec() {
    if (--m_refs <= 0) delete this;
}

void CallbackPool::push(Callback* callback) {
    callback->refInc();
    m_queue.push_back(callback);
}

// Swapping the queue out first lets a callback push more without disturbing this loop; those wait
// for the next execute. If one throws, the rest are not run, but the whole batch is released
// before the exception goes on.
void CallbackPool::execute(Core* core) {
    std::vector<Callback*> batch;
    batch.swap(m_queue);
    size_t i = 0;
    try {
        for (; i < batch.size(); ++i) batch[i]->exec(core);
    } catch (...) {
        for (Callback* c : batch) c->refDec();
        throw;
    }
    for (Callback* c : batch) c->refDec();
}

void CallbackPool::clear() {
    std::vector<Callback*> batch;
    batch.swap(m_queue);
    for (Callback* c : batch) c->refDec();
}

}  // namespace ZIR
