#pragma once
// A sprite menu item whose pressed and disabled images are its own picture drawn through two blend
// modes (the first while pressed, the second while disabled).

#include "MMenu.h"
#include "effects/BlendMode.h"

namespace vq {

class MenuItemSpriteBlended : public MenuItemSprite {
  public:
    // Null when `sprite` is null or has no texture.
    static MenuItemSpriteBlended* create(engine::Sprite* sprite, const MenuCallback& callback, const BlendMode& first,
                                         const BlendMode& second);
    ~MenuItemSpriteBlended() override;
    virtual bool init(engine::Sprite* sprite, const BlendMode& first, const BlendMode& second);
    using MenuItemSprite::init;
};

}  // namespace vq
