#pragma once
// Demo pictures and configuration of the interface widgets: the context menu's and the button
// bar's buttons, the for-parents picture, and the level map ("plists/selectscene.plist" with its
// backgrounds, level buttons, decorations and arrow). Made from fixed numbers.

#include <string>

namespace democontent {

// Writes the widget content below `root`; false, with the reason in `error`, on a write failure.
bool writeWidgetContent(const std::string& root, std::string& error);

}  // namespace democontent
