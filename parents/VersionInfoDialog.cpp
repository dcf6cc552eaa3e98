#include "parents/VersionInfoDialog.h"

#include "engine/Log.h"

namespace vq {

Abstract_Dialog* VersionInfoDialog::create() {
    engine::logPrint(engine::LOG_INFO, "VersionInfoDialog", "version bubble not available");
    return nullptr;
}

}  // namespace vq
