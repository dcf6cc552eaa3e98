#pragma once
// The dialogs' demo pictures: the header bar, the line art, the mute symbol, the alert buttons and
// the parental gate's rings and animals. Made from fixed numbers (identical on every run).

#include <string>

namespace democontent {

// Writes the pictures below `root`. False, with the reason in `error`, when one cannot be written.
bool writeDialogPictures(const std::string& root, std::string& error);

}  // namespace democontent
