/*
 * Builds a menu item from one sprite by making two more sprites over the same texture rectangle,
 * with a blend mode of their own for the pressed and disabled states.
 */
#include "effects/MenuItemSpriteBlended.h"

namespace vq {

MenuItemSpriteBlended* MenuItemSpriteBlended::create(engine::Sprite* sprite, const MenuCallback& callback,
                                                     const BlendMode& first, const BlendMode& second) {
    auto* item = new MenuItemSpriteBlended();
    if (!item->init(sprite, first, second)) {
        delete item;
        return nullptr;
    }
    item->_click = callback;
    item->autorelease();
    return item;
}

MenuItemSpriteBlended::~MenuItemSpriteBlended() = default;

bool MenuItemSpriteBlended::init(engine::Sprite* sprite, const BlendMode& first, const BlendMode& second) {
    if (!sprite || !sprite->getTexture()) return false;
    // Shares the texture and copies the rectangle and the rotation flag, so a frame stored rotated
    // in an atlas shows the same picture.
    auto copy = [&](const BlendMode& mode) {
        SpriteWithBlend* s =
            SpriteWithBlend::createWithTexture(sprite->getTexture(), sprite->getTextureRect(), sprite->isTextureRectRotated());
        if (s) s->setBlendMode(mode);
        return s;
    };
    SpriteWithBlend* pressed = copy(first);
    SpriteWithBlend* disabled = copy(second);
    if (!pressed || !disabled) return false;
    return initWithNormalSprite(sprite, pressed, disabled, [this](engine::Ref* sender) { call(sender); });
}

}  // namespace vq
