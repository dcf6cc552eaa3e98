#pragma once
// Menu items: a node with a callback, selected and enabled states; sprite, image, label and toggle
// forms. Main thread only.

#include <functional>
#include <string>
#include <vector>

#include "engine/Node.h"

namespace engine {

class Label;
class SpriteFrame;

class MenuItem : public Node {
  public:
    using Callback = std::function<void(Ref*)>;

    // An item without picture.
    static MenuItem* create();
    static MenuItem* create(const Callback& callback);

    MenuItem() = default;
    ~MenuItem() override;
    bool init() override;
    virtual bool initWithCallback(const Callback& callback);

    // Calls the callback with this item when enabled.
    virtual void activate();
    virtual void selected();
    virtual void unselected();
    virtual void setEnabled(bool enabled);
    virtual bool isEnabled() const { return _enabled; }
    virtual bool isSelected() const { return _selected; }
    void setCallback(const Callback& callback) { _callback = callback; }

    // The content rectangle in the parent's space (position - anchor in points, content size).
    Rect rect() const;

    std::string getDescription() const override;

  protected:
    Callback _callback;
    bool _enabled = true;
    bool _selected = false;
};

// A label as item: selecting zooms it to 1.2; disabled shows the disabled colour.
class MenuItemLabel : public MenuItem {
  public:
    static MenuItemLabel* create(Node* label, const Callback& callback = nullptr);
    bool initWithLabel(Node* label, const Callback& callback);

    Node* getLabel() const { return _label; }
    // The label is added as a child at (0, 0) with anchor (0, 0); the item takes its size.
    void setLabel(Node* label);
    // Sets the text of a `Label` item.
    void setString(const std::string& text);
    void setDisabledColor(const Color3B& color) { _disabledColor = color; }
    const Color3B& getDisabledColor() const { return _disabledColor; }

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

  protected:
    Node* _label = nullptr;
    Color3B _colorBackup = Color3B::WHITE;
    Color3B _disabledColor = Color3B(126, 126, 126);
    float _originalScale = 1;
};

// Normal, selected and disabled image nodes as children (anchor (0, 0) at (0, 0)); content size
// from the normal image. One node may serve several states; a state without its image shows the
// normal one.
class MenuItemSprite : public MenuItem {
  public:
    static MenuItemSprite* create(Node* normal, Node* selected, const Callback& callback = nullptr);
    static MenuItemSprite* create(Node* normal, Node* selected, Node* disabled,
                                  const Callback& callback = nullptr);
    bool initWithNormalSprite(Node* normal, Node* selected, Node* disabled, const Callback& callback);

    void setNormalImage(Node* image);
    void setSelectedImage(Node* image);
    void setDisabledImage(Node* image);
    Node* getNormalImage() const { return _normalImage; }
    Node* getSelectedImage() const { return _selectedImage; }
    Node* getDisabledImage() const { return _disabledImage; }

    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

  protected:
    // Shows the image of the current state, hides the others.
    void updateImagesVisibility();
    void replaceImage(Node** slot, Node* image);

    Node* _normalImage = nullptr;
    Node* _selectedImage = nullptr;
    Node* _disabledImage = nullptr;
};

// The same from picture files (or sprite-frame names through the `...SpriteFrame` setters).
class MenuItemImage : public MenuItemSprite {
  public:
    static MenuItemImage* create();
    // Null (logged) when the normal picture cannot be loaded; a missing selected or disabled picture
    // is skipped (logged). Empty names are skipped.
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const Callback& callback = nullptr);
    static MenuItemImage* create(const std::string& normalImage, const std::string& selectedImage,
                                 const std::string& disabledImage, const Callback& callback = nullptr);
    // From sprite-frame names of the frame cache.
    static MenuItemImage* createWithSpriteFrameNames(const std::string& normalFrame,
                                                     const std::string& selectedFrame,
                                                     const std::string& disabledFrame = "",
                                                     const Callback& callback = nullptr);
    bool initWithNormalImage(const std::string& normalImage, const std::string& selectedImage,
                             const std::string& disabledImage, const Callback& callback);

    void setNormalSpriteFrame(SpriteFrame* frame);
    void setSelectedSpriteFrame(SpriteFrame* frame);
    void setDisabledSpriteFrame(SpriteFrame* frame);
};

// Sub-items shown one at a time; `activate` first moves to the next sub-item, then calls back.
class MenuItemToggle : public MenuItem {
  public:
    static MenuItemToggle* create();
    static MenuItemToggle* createWithCallback(const Callback& callback, const std::vector<MenuItem*>& items);
    template <class... Items>
    static MenuItemToggle* createWithCallback(const Callback& callback, MenuItem* first, Items*... rest) {
        return createWithCallback(callback, std::vector<MenuItem*>{first, rest...});
    }
    using MenuItem::initWithCallback;
    bool initWithCallback(const Callback& callback, const std::vector<MenuItem*>& items);

    ~MenuItemToggle() override;
    void addSubItem(MenuItem* item);
    const RefVector<MenuItem>& getSubItems() const { return _subItems; }
    // Out-of-range indices are ignored (logged).
    void setSelectedIndex(unsigned index);
    unsigned getSelectedIndex() const { return _selectedIndex; }
    MenuItem* getSelectedItem() const;

    void activate() override;
    void selected() override;
    void unselected() override;
    void setEnabled(bool enabled) override;

  protected:
    RefVector<MenuItem> _subItems;
    unsigned _selectedIndex = 0;
    MenuItem* _shown = nullptr;
};

}  // namespace engine
