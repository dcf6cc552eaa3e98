#pragma once
// The parts the message dialogs (content updater, sharing) build into a standard dialog: the
// message, the kind's glyph, the green answer button, the "completed" footer and the
// no-connection picture, each placed for the phone (medium dialog) or the tablet (small dialog).
// Main thread only.

#include <functional>
#include <map>
#include <string>

#include "Translator.h"
#include "engine/Color.h"
#include "engine/Geometry.h"

namespace engine {
class Node;
class Ref;
}  // namespace engine

namespace vq {

class Button9png;
class Label;
class StandardDialog;

namespace MessageDialogParts {

// A kind's glyph: a code point of the icon font and its colour.
struct GlyphLook {
    unsigned code;
    engine::Color4B colour;
};
// The look of `kind` in `table`: its glyph as UTF-8 and its colour; false (glyph cleared) when the
// kind has none.
bool lookUp(const std::map<int, GlyphLook>& table, int kind, std::string& glyph, engine::Color4B& colour);

// The dialog's size for the phone or the tablet twin.
engine::Size dialogSize(bool phone);

// The message, grey, centred near the top of `body`; wrapped to `area` (zero: as it comes).
Label* addMessage(engine::Node* body, const Translator::Result& text, bool phone, const engine::Size& area);
// The glyph in the icon font at the middle of `body`.
Label* addGlyph(engine::Node* body, const std::string& glyph, const engine::Color4B& colour, bool phone);
// The green button with `label` low in the dialog's button menu, calling `pressed`; null when its
// picture cannot be made.
Button9png* addAnswerButton(StandardDialog* dialog, const Translator::Result& label, bool phone,
                            const std::function<void(engine::Ref*)>& pressed);
// The green "UPDATER_COMPLETED" footer.
void addCompletedFooter(engine::Node* body, bool phone);
// The picture of a missing connection, a little below the middle of `body`.
void addNoConnectionPicture(engine::Node* body, bool phone);

}  // namespace MessageDialogParts
}  // namespace vq
