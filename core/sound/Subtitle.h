#pragma once
// A layer that shows the entries of a subtitle file one after another as a label on its target
// node, and the parser of such files.

#include <functional>
#include <string>
#include <vector>

#include "engine/Layer.h"

namespace vq {

struct SubtitleEntry {
    float start = 0;  // seconds
    float end = 0;
    std::string text;
};

class subtitle : public engine::LayerColor {
public:
    // Makes a label node for `text` in the font `fontFile` (looked up for `language`) at
    // `fontSize` points, horizontally centred; null when it cannot. The application installs one
    // that makes a TTF label; without it a plain node named "subtitle" stands for the label.
    using LabelMaker = std::function<engine::Node*(const std::string& text, const std::string& fontFile,
                                                   const std::string& language, float fontSize)>;
    static void setLabelMaker(LabelMaker maker);

    // Autoreleased layer for `fileName` showing on `target` (retained), or null when the layer
    // cannot be initialised.
    static subtitle* create(const std::string& fileName, engine::Node* target);

    // Parses subtitle text: entries separated by one empty line; in each, the first line (its
    // number) is skipped, the second holds "H:M:S,ms --> H:M:S,ms", the third is the text
    // (further lines are dropped). LF and CRLF line ends both work. An entry that is not ended by
    // an empty line is not counted; one with an unreadable time line is skipped with a log line.
    static std::vector<SubtitleEntry> parse(const std::string& data);

    // Reads the file and shows the first entry.
    void onEnter() override;
    // Stops every action of the target and drops the entries.
    void onExit() override;

    const std::vector<SubtitleEntry>& entries() const { return _entries; }
    int nextIndex() const { return _next; }

protected:
    subtitle() = default;
    ~subtitle() override;
    bool initWith(const std::string& fileName, engine::Node* target);

private:
    void showNext();

    engine::Node* _target = nullptr;
    std::string _fileName;
    std::vector<SubtitleEntry> _entries;
    int _count = 0;
    int _next = 0;
};

}  // namespace vq
