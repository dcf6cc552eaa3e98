/*
 * Each helper builds one part of a message dialog and places it from `dialogSize(phone)`, so the
 * `phone` flag must match the dialog that receives the part. Text, glyph, footer and picture go
 * into the body, measured from its lower left corner. The answer button goes into the button menu,
 * whose origin is the dialog's centre. `lookUp` supplies the glyph string and colour that
 * `addGlyph` takes.
 */
#include "MessageDialogParts.h"

#include "Button9png.h"
#include "DialogSystem.h"
#include "Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "engine/Utf8.h"

namespace vq {
namespace MessageDialogParts {

namespace {

const char* const kGlyphFont = "vqfonts/fontawesome-webfont.ttf";
const char* const kButtonFont = "vqfonts/VARodEvur-Bold.ttf";
const char* const kTextFont = "vqfonts/NotoSans-Bold.ttf";
const engine::Color3B kTextColour(85, 85, 85);
const engine::Color3B kGreen(100, 167, 11);

}  // namespace

bool lookUp(const std::map<int, GlyphLook>& table, int kind, std::string& glyph, engine::Color4B& colour) {
    // Clearing first matters because the code point is appended: a reused string would otherwise
    // keep its earlier glyph. When the kind is not found, `colour` keeps the value the caller gave
    // it.
    glyph.clear();
    auto it = table.find(kind);
    if (it == table.end()) return false;
    engine::utf8::append(glyph, static_cast<char32_t>(it->second.code));
    colour = it->second.colour;
    return true;
}

engine::Size dialogSize(bool phone) {
    return phone ? StandardDialogMedium::dialogSize() : StandardDialogSmall::dialogSize();
}

Label* addMessage(engine::Node* body, const Translator::Result& text, bool phone, const engine::Size& area) {
    const engine::Size size = dialogSize(phone);
    Label* message =
        Label::create(text, getFont(kTextFont), phone ? 30.0f : 20.0f, area, engine::TextHAlignment::CENTER);
    if (!message) return nullptr;
    message->setColor(kTextColour);
    message->setPosition(engine::Vec2(size.width / 2, size.height - (phone ? 70.0f : 60.0f)));
    body->addChild(message);
    return message;
}

Label* addGlyph(engine::Node* body, const std::string& glyph, const engine::Color4B& colour, bool phone) {
    const engine::Size size = dialogSize(phone);
    Label* icon = Label::create(glyph, kGlyphFont, phone ? 150.0f : 100.0f);
    if (!icon) return nullptr;
    icon->setColor(engine::Color3B(colour.r, colour.g, colour.b));
    // The colour setter takes no alpha, so the alpha of the look is applied separately as opacity.
    icon->setOpacity(colour.a);
    icon->setPosition(engine::Vec2(size.width / 2, size.height / 2 + (phone ? 10.0f : 30.0f)));
    body->addChild(icon);
    return icon;
}

Button9png* addAnswerButton(StandardDialog* dialog, const Translator::Result& label, bool phone,
                            const std::function<void(engine::Ref*)>& pressed) {
    // This is the corner size of the nine-part picture, with a stretchable centre of 1 by 1. On
    // the phone 39.5 + 1 + 39.5 spans 80 units, on the tablet 32.5 + 1 + 32.5 spans 66.
    const float c = phone ? 39.5f : 32.5f;
    const std::string image = phone ? "images/settings/button_phone.png" : "images/settings/button_tablet.png";
    Button9png* button = Button9png::create(image, image, nullptr, pressed, engine::Rect::ZERO, engine::Rect(c, c, 1, 1));
    if (!button) return nullptr;
    button->setNormalColor(kGreen, false);
    // A label that cannot be made leaves the button without text, but the button is still placed
    // and returned.
    if (Label* text = Label::create(label, getFont(kButtonFont), phone ? 50.0f : 33.0f)) {
        button->setLabel(text, phone ? 50.0f : 30.0f, phone ? 15.0f : 16.0f, true);
    }
    // The button menu sits in the dialog's own coordinates, centred.
    button->setPosition(engine::Vec2(0, (phone ? 90.0f : 80.0f) - dialogSize(phone).height / 2));
    if (engine::Menu* menu = dialog->getButtonMenu()) menu->addChild(button);
    return button;
}

void addCompletedFooter(engine::Node* body, bool phone) {
    Label* done = Label::create(tr["UPDATER_COMPLETED"], getFont(kButtonFont), phone ? 55.0f : 28.0f);
    if (!done) return;
    done->setColor(kGreen);
    // The height of 130 is the same for both sizes; only the font size and the horizontal centre
    // differ.
    done->setPosition(engine::Vec2(dialogSize(phone).width / 2, 130));
    body->addChild(done);
}

void addNoConnectionPicture(engine::Node* body, bool phone) {
    engine::Sprite* picture = engine::Sprite::createOrEmpty(
        phone ? "images/internet_failed_conection_icon_mobile.png" : "images/internet_failed_conection_icon_tablet.png");
    if (!picture) return;
    const engine::Size size = dialogSize(phone);
    picture->setPosition(engine::Vec2(size.width / 2, size.height / 2 - 20));
    body->addChild(picture);
}

}  // namespace MessageDialogParts
}  // namespace vq
