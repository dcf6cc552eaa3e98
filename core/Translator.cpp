/*
 * Loads the texts and label settings of one language and answers lookups by key. setLanguage walks
 * the search paths in the order they were added, hands each file to a parser in the lang namespace
 * and collects the results in a local Tables. Only a successful load replaces the live tables, so
 * a failed one leaves the previous language working. The parsers keep the first entry of a key, so
 * earlier paths win and, within a path, .res texts win over the others. Separately, getFont picks
 * a font file by language.
 */
#include "Translator.h"

#include <exception>
#include <utility>

#include "Debugger.h"
#include "Shared.h"
#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "json/Json.h"

namespace vq {

namespace {
const char* const kTag = "lang";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the whole file through the file utilities' search; false when it is missing.
bool readWhole(const std::string& name, std::string& out) {
    std::vector<unsigned char> bytes;
    if (!engine::FileUtils::getInstance()->readFile(name, bytes)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

// The UTF-8 sequence length at `s[i]` when it is a valid, shortest-form scalar value; else 0.
size_t utf8Length(const std::string& s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned c = b(i);
    if (c < 0x80) return 1;
    size_t n;
    unsigned cp;
    // The lead byte gives the length and the top bits of the code point. C0 and C1 could only
    // start overlong forms and F5 upwards lies beyond U+10FFFF, so they give 0, as does a stray
    // continuation byte.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Must come before the loop, which reads n - 1 more bytes.
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 starts with 3, then 3 * 64 + 41 = 233, which
        // is U+00E9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Rejects overlong forms such as E0 80 80 and values past U+10FFFF. Two-byte forms need no
    // check, because C2 already starts at U+0080.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF))) return 0;
    if (cp >= 0xD800 && cp <= 0xDFFF) return 0;
    return n;
}

// `s` with every byte that does not start a valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8Length(s, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Steps a single byte, so a cut-off E2 82 at the end gives two replacement characters.
            ++i;
        } else {
            out.append(s, i, n);
            i += n;
        }
    }
    return out;
}

// A missing key gives def. A json::bad_cast from the cast is left to parseLabelFile, which skips
// that label.
float numberOr(const json::Struct& object, const char* key, float def) {
    const json::Value* v = object.get(key);
    return v ? static_cast<float>(json::cast::Double(*v)) : def;
}
}  // namespace

// ---- parsers ------------------------------------------------------------------------------------

namespace lang {

// Reads both .res and .ini text. A line that starts in the first column opens an entry, and an
// indented one continues the entry before it. The key ends at the first white space; the rest is
// the text, taken whole for .res and from after the first '=' for .ini.
void parseLineFile(const std::string& data, bool ini, Translator::Tables& tables) {
    auto& texts = tables.texts;
    // Only the entry that added its key may be extended, so the first text of a key stays whole.
    std::string* current = nullptr;
    int blanks = 0;

    size_t pos = 0;
    const size_t size = data.size();
    std::string line;
    while (pos <= size) {
        size_t end = data.find('\n', pos);
        if (end == std::string::npos) end = size;
        line.clear();
        for (size_t i = pos; i < end; ++i) {
            if (data[i] != '\r') line += data[i];
        }
        pos = end + 1;

        size_t first = 0;
        while (first < line.size() && isSpace(line[first])) ++first;
        if (first == line.size()) {  // blank
            // Blank lines are only counted here: a continuation turns them into line breaks, while
            // a new entry discards them.
            ++blanks;
            continue;
        }
        char c = line[first];
        // Tested after the indent, so an indented '#' or ';' line is a comment too and never
        // becomes part of a text.
        if (c == '#' || c == ';' || (ini && c == '[')) continue;  // comment

        size_t last = line.size();
        while (last > 1 && isSpace(line[last - 1])) --last;

        if (first == 0) {  // entry
            size_t keyEnd = 0;
            while (keyEnd < last && !isSpace(line[keyEnd])) ++keyEnd;
            size_t restStart = keyEnd;
            while (restStart < last && isSpace(line[restStart])) ++restStart;
            std::string key = line.substr(0, keyEnd);
            std::string rest = line.substr(restStart, last - restStart);
            std::string value;
            // In an .ini file "title = Hi" leaves the rest "= Hi" and gives "Hi"; a rest of one
            // character, such as a lone "=", gives an empty text.
            if (!ini) {
                value = std::move(rest);
            } else if (rest.size() != 1) {
                size_t eq = rest.find('=');
                std::string raw;
                if (eq == std::string::npos) {
                    raw = std::move(rest);
                } else {
                    size_t from = eq + 1;
                    // Drops one space only; further spaces after the '=' belong to the text.
                    if (from < rest.size() && rest[from] == ' ') ++from;
                    raw = rest.substr(from);
                }
                value.reserve(raw.size());
                for (size_t i = 0; i < raw.size(); ++i) {
                    // The two characters backslash and n become a CR LF pair; any other backslash
                    // is copied as it stands.
                    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
                        value += "\r\n";
                        ++i;
                    } else {
                        value += raw[i];
                    }
                }
            }
            auto inserted = texts.emplace(std::move(key), std::move(value));
            current = inserted.second ? &inserted.first->second : nullptr;
            blanks = 0;
        } else {  // continuation
            if (current) {
                std::string& text = *current;
                // Adds one more break than there were blank lines, with a space between
                // neighbouring breaks: "a", a blank line and an indented "b" give "a\n \nb".
                for (int i = 0; i <= blanks; ++i) {
                    if (!text.empty() && text.back() == '\n') text += ' ';
                    text += '\n';
                }
                text.append(line, first, last - first);
            }
            blanks = 0;
        }
    }
}

void parseJsonTable(const std::string& data, bool keysAsTexts, Translator::Tables& tables) {
    json::Pool pool;
    json::Struct& root = pool.unmarshall(data);
    for (const auto& member : root) {
        // The cast runs even when the keys replace the texts. An exception from it is not caught
        // here, so it ends the whole load in setLanguage.
        const std::string& text = json::cast::String(*member.second);
        tables.texts.emplace(member.first, keysAsTexts ? member.first : text);
    }
}

// False means there is no "labels" member, which the caller logs as a missing file. A "labels" of
// the wrong type is logged here and returns true, so it is not reported twice.
bool parseLabelFile(const std::string& data, const std::string& name, Translator::Tables& tables) {
    json::Pool pool;
    json::Struct& root = pool.unmarshall(data);
    const json::Value* labels = root.get("labels");
    if (!labels) return false;
    if (labels->type() != json::Value::StructType) {
        engine::logPrint(engine::LOG_ERROR, kTag, "translator: bad .cfg file: %s", name.c_str());
        return true;
    }
    for (const auto& member : static_cast<const json::Struct&>(*labels)) {
        // Only stored labels count, so one skipped below can still come from a later path.
        if (tables.metaData.count(member.first)) continue;
        if (member.second->type() != json::Value::StructType) {
            engine::logPrint(engine::LOG_WARN, kTag,
                             "translator: label \"%s\" in %s is not an object; skipped", member.first.c_str(),
                             name.c_str());
            continue;
        }
        const auto& entry = static_cast<const json::Struct&>(*member.second);
        try {
            Translator::MetaData meta;
            meta.scale = numberOr(entry, "scale", 1);
            meta.fontSize = numberOr(entry, "fontSize", -1);
            meta.offsetX = numberOr(entry, "offsetX", 0);
            meta.offsetY = numberOr(entry, "offsetY", 0);
            tables.metaData.emplace(member.first, meta);
        } catch (const json::bad_cast& e) {
            engine::logPrint(engine::LOG_WARN, kTag, "translator: label \"%s\" in %s skipped: %s",
                             member.first.c_str(), name.c_str(), e.what());
        }
    }
    return true;
}

// The code becomes part of file names, so anything that could change the folder or extension, such
// as '/' or '.', is refused: "es_MX" passes, "../en" does not.
bool isValidCode(const std::string& code) {
    if (code.empty() || code.size() > 32) return false;
    for (char c : code) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-';
        if (!ok) return false;
    }
    return true;
}

}  // namespace lang

// ---- Translator ---------------------------------------------------------------------------------

Translator tr("en");

const Translator::Result Translator::emptyResult;

Translator::Result::Result(const std::string& key) : Result(tr.lookup(key)) {}

// Replaces the first occurrence only: "%1 and %1" with "A" for "%1" becomes "A and %1". An empty
// placeholder is turned away because find would match it at 0 and insert the value in front.
Translator::Result& Translator::Result::replace(const std::string& placeholder, const std::string& value) {
    if (placeholder.empty()) return *this;
    size_t at = text.find(placeholder);
    if (at != std::string::npos) text.replace(at, placeholder.size(), value);
    return *this;
}

Translator::Translator(const std::string&) {}

Translator::~Translator() = default;

// Order matters: a text found under an earlier path hides the same key in later ones.
void Translator::addSearchPath(const std::string& path) {
    _searchPaths.push_back(path);
}

bool Translator::setLanguage(const std::string& code) {
    if (!lang::isValidCode(code)) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Translator: refused language code \"%s\"", code.c_str());
        return false;
    }
    // A debug setting that shows keys in place of texts. It affects .json tables only; .res and
    // .ini texts stay as written.
    const bool keysAsTexts = Debugger::languageOnOff && Debugger::languageText == "labels";
    Tables tables;
    bool ok = true;
    std::string data;
    try {
        for (const std::string& path : _searchPaths) {
            const std::string base = path + "/" + code;

            const std::string res = base + ".res";
            if (readWhole(res, data)) {
                lang::parseLineFile(data, false, tables);
                engine::logPrint(engine::LOG_DEBUG, kTag, "Translator: loaded res file (%s)", res.c_str());
            }

            const std::string cfg = base + ".cfg";
            // The .cfg file is optional: its absence leaves ok alone and does not fail the load.
            if (!readWhole(cfg, data) || !lang::parseLabelFile(data, cfg, tables)) {
                engine::logPrint(engine::LOG_DEBUG, kTag, "No %s file", cfg.c_str());
            }

            const std::string js = base + ".json";
            if (readWhole(js, data)) {
                lang::parseJsonTable(data, keysAsTexts, tables);
                // ok still holds the outcome of the path before. The .ini file is read when the
                // .json file is missing or ok is already false, so the final ok is that of the
                // last .ini read, or true if none was tried.
                if (ok) continue;
            } else {
                engine::logPrint(engine::LOG_DEBUG, kTag, "Translator: could not load file (%s)", js.c_str());
            }

            const std::string ini = base + ".ini";
            ok = readWhole(ini, data);
            if (ok) {
                lang::parseLineFile(data, true, tables);
            } else {
                engine::logPrint(engine::LOG_DEBUG, kTag, "Translator: could not load file (%s)",
                                 ini.c_str());
            }
        }
    } catch (const std::exception& e) {
        engine::logPrint(engine::LOG_ERROR, kTag,
                         "Translator: language \"%s\" not loaded, keeping \"%s\": %s", code.c_str(),
                         _language.c_str(), e.what());
        return false;
    }
    if (!ok) {
        engine::logPrint(engine::LOG_ERROR, kTag, "Translator: language \"%s\" not loaded, keeping \"%s\"",
                         code.c_str(), _language.c_str());
        return false;
    }
    _texts.swap(tables.texts);
    _metaData.swap(tables.metaData);
    // _wildcard points into _metaData, so it is set again after the swap; the old entries go away
    // with tables on return.
    auto star = _metaData.find("*");
    _wildcard = star != _metaData.end() ? &star->second : nullptr;
    _loaded = true;
    _language = code;
    return true;
}

Translator::Result Translator::lookup(const std::string& key) const {
    Result r;
    auto it = _texts.find(key);
    // An unknown key is shown as its own text with the default style, even if a label entry exists
    // for it.
    if (it == _texts.end()) {
        r.text = key;
        return r;
    }
    r.text = it->second;
    auto meta = _metaData.find(key);
    if (meta != _metaData.end()) {
        r.scale = meta->second.scale;
        r.fontSize = meta->second.fontSize;
        r.offsetX = meta->second.offsetX;
        r.offsetY = meta->second.offsetY;
    }
    return r;
}

// Until a language has loaded, every key is looked up as "key", which gives the text "key" from
// the empty table.
Translator::Result Translator::operator[](const std::string& key) const {
    return lookup(_loaded ? key : "key");
}

// Joins the parts with an underscore: ("menu", "play") looks up "menu_play".
Translator::Result Translator::operator()(const std::string& first, const std::string& second) const {
    return (*this)[first + "_" + second];
}

std::string Translator::getAsJson() const {
    json::Pool pool;
    json::Struct& root = pool.Struct();
    for (const auto& entry : _texts) {
        std::string key = validUtf8(entry.first);
        // Two keys that differ only in bytes that are not UTF-8 meet here: the first is kept.
        if (root.hasKey(key)) continue;
        root.append_(std::move(key), pool.String(validUtf8(entry.second)));
    }
    return pool.marshall(root);
}

// The search paths go too, so they must be added again before the next setLanguage. _wildcard is
// cleared because its target is.
void Translator::resetForTesting() {
    _loaded = false;
    _language.clear();
    _texts.clear();
    _metaData.clear();
    _searchPaths.clear();
    _wildcard = nullptr;
}

}  // namespace vq

// An empty lang stands for the current Shared::langString. For "vi", a font with the name tested
// here is swapped through a second call; the new path lacks that name, so the recursion stops
// there. "zh" and "ja" get the fallback font whatever was asked for.
std::string getFont(const std::string& font, const std::string& lang) {
    const std::string& l = lang.empty() ? vq::Shared::langString : lang;
    if (l == "vi" && font.find("VARodEvur") != std::string::npos)
        return getFont("vqfonts/NotoSans-Regular.ttf", "");
    if (l == "zh" || l == "ja") return "vqfonts/DroidSansFallback.ttf";
    return font;
}
