#include "parents/IntroDialog.h"

#include "engine/Log.h"

namespace vq {

int IntroDialog::_shown = 0;

void IntroDialog::show(engine::Node* parent, std::function<void()> onShown, std::function<void()> onDismissed) {
    (void)parent;
    ++_shown;
    engine::logPrint(engine::LOG_INFO, "IntroDialog", "intro not available");
    if (onShown) onShown();
    if (onDismissed) onDismissed();
}

}  // namespace vq
