#pragma once
// Localisation: the text table of the current language with per-key label metadata, loaded from
// the language files of every search path, and the font substitution per language.
//
// Files of language L in search path S (read whole through the engine's file utilities):
//   S/L.res   key-and-text lines          S/L.cfg   label metadata (JSON: {"labels": {...}})
//   S/L.json  JSON object key -> text     S/L.ini   key = text lines (read when the JSON is not)
// The first text of a key wins, across files and search paths. Main thread only.

#include <map>
#include <string>
#include <vector>

namespace vq {

class Translator {
  public:
    // Label metadata of one key. A negative scale or font size means "keep the label's own".
    struct MetaData {
        float scale = -1;
        float fontSize = -1;
        float offsetX = 0;
        float offsetY = 0;
    };

    // One lookup: the text plus the key's label metadata.
    struct Result {
        std::string text;
        float scale = -1;
        float fontSize = -1;
        float offsetX = 0;
        float offsetY = 0;

        // Empty text, scale -1, font size -1, offsets 0.
        Result() = default;
        // Looks `key` up in the global `vq::tr` (the key itself when it has no text).
        explicit Result(const std::string& key);

        operator const std::string&() const { return text; }
        // Explicit, so that assigning a result to a std::string is not ambiguous.
        explicit operator const char*() const { return text.c_str(); }
        const char* c_str() const { return text.c_str(); }
        const std::string& str() const { return text; }
        MetaData metaData() const { return MetaData{scale, fontSize, offsetX, offsetY}; }
        // Replaces the first `placeholder` (such as "{gameName}") in the text by `value`; the
        // metadata stays. No placeholder in the text: unchanged.
        Result& replace(const std::string& placeholder, const std::string& value);

        friend std::string operator+(const Result& r, const std::string& tail) { return r.text + tail; }
        friend std::string operator+(const Result& r, const char* tail) { return r.text + tail; }
        friend std::string operator+(const std::string& head, const Result& r) { return head + r.text; }
        friend std::string operator+(const char* head, const Result& r) { return head + r.text; }
    };

    // Empty text, scale -1, font size -1, offsets 0: for dialogs that show no text.
    static const Result emptyResult;

    // Starts unloaded with empty tables and no search path; `language` is ignored.
    explicit Translator(const std::string& language = "en");
    virtual ~Translator();
    Translator(const Translator&) = delete;
    Translator& operator=(const Translator&) = delete;

    // Appends a search path (searched in the order added).
    void addSearchPath(const std::string& path);
    const std::vector<std::string>& getSearchPaths() const { return _searchPaths; }

    // Loads the language `code` from every search path into new tables. On success the new tables
    // replace the old ones and `getLanguage()` becomes `code`; on failure (no JSON/INI table where
    // one is needed, a malformed file, a code that is not letters, digits, "_" or "-") the previous
    // tables and language stay and the reason is logged. With no search path it succeeds with
    // empty tables.
    bool setLanguage(const std::string& code);

    // The result for `key` (the key itself as text when missing). Before any language has loaded,
    // the result for the key "key".
    Result operator[](const std::string& key) const;
    // `operator[](first + "_" + second)`.
    Result operator()(const std::string& first, const std::string& second) const;

    // Whether a language has ever loaded.
    bool isLoaded() const { return _loaded; }
    // The code of the language last loaded successfully ("" before).
    const std::string& getLanguage() const { return _language; }
    // A copy of the text table.
    std::map<std::string, std::string> getData() const { return _texts; }
    // The text table as one compact JSON object (key -> text, key order). Bytes that are not UTF-8
    // are written as U+FFFD.
    std::string getAsJson() const;
    // Whether `key` has a text.
    bool hasKey(const std::string& key) const { return _texts.count(key) != 0; }
    // The label metadata table.
    const std::map<std::string, MetaData>& getMetaData() const { return _metaData; }
    // The metadata of the entry "*" (every label's default), or null when the language has none.
    const MetaData* getWildcardMetaData() const { return _wildcard; }

    // Puts the translator back to its start state (tests): unloaded, no tables, no search path.
    void resetForTesting();

    // The tables of one load.
    struct Tables {
        std::map<std::string, std::string> texts;
        std::map<std::string, MetaData> metaData;
    };

  private:
    Result lookup(const std::string& key) const;

    bool _loaded = false;
    std::string _language;
    std::map<std::string, std::string> _texts;
    std::map<std::string, MetaData> _metaData;
    std::vector<std::string> _searchPaths;
    const MetaData* _wildcard = nullptr;
};

// The one translator of the process.
extern Translator tr;

// The parsers of the four file kinds, adding to `tables` (first text of a key wins). Exposed for
// tests, the fuzz harness and the benchmark. `name` appears in log lines.
namespace lang {
// ".res" (`ini` false) and ".ini" (`ini` true) line files.
void parseLineFile(const std::string& data, bool ini, Translator::Tables& tables);
// ".json": throws json::error for malformed text and json::bad_cast for a member that is not a
// text. `keysAsTexts`: every key gets itself as text (the debug "labels" mode).
void parseJsonTable(const std::string& data, bool keysAsTexts, Translator::Tables& tables);
// ".cfg": false when the file has no "labels" (counts as missing); throws json::error for
// malformed text. "labels" that is not an object is logged and counts as read.
bool parseLabelFile(const std::string& data, const std::string& name, Translator::Tables& tables);
// Whether `code` may name a language file: 1 to 32 of letters, digits, "_" and "-".
bool isValidCode(const std::string& code);
}  // namespace lang

}  // namespace vq

// The font file to use for a text in `lang` ("" for the current language): "vi" replaces fonts
// named "VARodEvur" by "vqfonts/NotoSans-Regular.ttf"; "zh" and "ja" use
// "vqfonts/DroidSansFallback.ttf" for every font; otherwise `font` itself.
std::string getFont(const std::string& font, const std::string& lang = "");

namespace vq {
using ::getFont;
}
