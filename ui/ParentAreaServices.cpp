/*
 * One owning slot holds the installed services, and `get` and `set` both go through it. The base
 * pages run `onClose` before they return.
 */
#include "ui/ParentAreaServices.h"

#include <memory>

#include "engine/Log.h"

namespace vq {

namespace {
// The services are made on first use. `set` deletes the previous object, so a reference from `get`
// must not be kept across it.
std::unique_ptr<ParentAreaServices>& slot() {
    static std::unique_ptr<ParentAreaServices> services(makeParentAreaServices());
    return services;
}
}  // namespace

void ParentAreaServices::showForParents(std::function<void()> onClose) {
    engine::logPrint(engine::LOG_INFO, "vq", "for-parents page not available");
    if (onClose) onClose();
}

void ParentAreaServices::showMoreGames(const std::string& gameKey, std::function<void()> onClose) {
    engine::logPrint(engine::LOG_INFO, "vq", "more-games page not available (%s)", gameKey.c_str());
    if (onClose) onClose();
}

ParentAreaServices& ParentAreaServices::get() {
    return *slot();
}

void ParentAreaServices::set(ParentAreaServices* services) {
    slot().reset(services ? services : makeParentAreaServices());
}

}  // namespace vq
