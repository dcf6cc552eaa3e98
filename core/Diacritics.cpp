/*
 * Folds marked letters to plain ones, changes case and builds dash-separated keys, for UTF-8 and
 * for wide texts. Both table classes are filled from the same three rows of letters, and each
 * keeps one map for folding and two for case. The text operations only read these maps;
 * `normalize` chains three of them. The free functions at the end forward to one shared table
 * object per text kind, which a global object creates at load time.
 */
#include "Diacritics.h"

#include <stdexcept>

#include "Utf8.h"

void libdiacritics_present() {}

namespace diacritics {

namespace {

// The marked letters: upper case, lower case and base letter (upper case) in one row each.
const wchar_t kUpper[] = L"ĄĽŚŠŞŤŹŽŻŔÁÂĂÄĹĆÇČÉĘËĚÍÎĎŃŇÓÔŐÖŘŮÚŰÜÝŢ";
// The three rows are read with the same index: 7 is Ž, ž and Z. A new letter must therefore go to
// the same place in each row, and the count checked below must grow with it.
const wchar_t kLower[] = L"ąľśšşťźžżŕáâăäĺćçčéęëěíîďńňóôőöřůúűüýţ";
const wchar_t kBase[] = L"ALSSSTZZZRAAAALCCCEEEEIIDNNOOOORUUUUYT";
constexpr size_t kLetters = sizeof(kBase) / sizeof(kBase[0]) - 1;
static_assert(kLetters == 38, "38 marked letters");
// These checks compare lengths only, so two letters swapped inside one row would still compile.
static_assert(sizeof(kUpper) == sizeof(kBase) && sizeof(kLower) == sizeof(kBase), "one row per letter");

constexpr wchar_t kNoBreakSpace = 0xA0;

// Adds 32 without a check, so callers must pass only A to Z: 'Z' (90) becomes 'z' (122).
wchar_t asciiLower(wchar_t c) { return c + ('a' - 'A'); }

bool keptAscii(unsigned c) {
    return c == '\t' || c == ' ' || c == '-' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

[[noreturn]] void badInput() { throw std::runtime_error("Bad utf-8 character in input"); }
[[noreturn]] void badEnd() { throw std::runtime_error("Bad utf-8 character at end of input"); }

std::string utf8(wchar_t c) { return encode(std::wstring(1, c)); }

// Built when the library loads, so the first caller on any thread finds them ready.
struct LoadTimeBuild {
    LoadTimeBuild() {
        instance();
        instanceUnicode();
    }
} g_loadTimeBuild;

}  // namespace

// ---- UTF-8 tables ---------------------------------------------------------------------------

Diacritics_t::Diacritics_t() {
    insert(utf8(kNoBreakSpace), " ");
    for (size_t i = 0; i < kLetters; ++i) {
        insert(utf8(kUpper[i]), utf8(kBase[i]));
        // This form of `insert` adds no fold entry for the upper-case letter, which is why the
        // line before adds it separately.
        insert(utf8(kLower[i]), utf8(asciiLower(kBase[i])), utf8(kUpper[i]));
    }
}

void Diacritics_t::insert(const std::string& character, const std::string& base) { _fold[character] = base; }

void Diacritics_t::insert(const std::string& lower, const std::string& base, const std::string& upper) {
    _fold[lower] = base;
    _upper[lower] = upper;
    _lower[upper] = lower;
}

std::string Diacritics_t::get(const std::string& character) const {
    auto it = _fold.find(character);
    if (it != _fold.end()) return it->second;
    return character.size() == 1 ? character : std::string();
}

std::string Diacritics_t::fold(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += keptAscii(c) ? static_cast<char>(c) : ' ';
            ++i;
            continue;
        }
        // The lead byte alone decides the length; the bytes after it are not examined here. 192
        // and 193 start no valid UTF-8 character, so two-byte leads begin at 194. `badInput` does
        // not return, so `len` is set whenever the code goes on.
        size_t len;
        if (c >= 194 && c <= 223) len = 2;
        else if (c >= 224 && c <= 239) len = 3;
        else if (c >= 240 && c <= 244) len = 4;
        else badInput();
        // With "a" followed by a lone byte 197, `i` is 1, `len` 2 and `n` 2, so 3 > 2 throws.
        if (i + len > n) badEnd();
        // A longer character without an entry adds nothing, so "año" folds to "ao".
        out += get(text.substr(i, len));
        i += len;
    }
    return out;
}

// Serves both `lower` and `upper`. Only two-byte characters are looked up, which is enough for the
// built-in letters; a longer one added with `insert` would pass unchanged. Longer characters can
// be copied byte by byte, because in valid UTF-8 none of their bytes falls within 194 to 223.
std::string Diacritics_t::changeCase(const std::string& text, bool toUpper) const {
    const auto& map = toUpper ? _upper : _lower;
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const unsigned c = static_cast<unsigned char>(text[i]);
        if (!toUpper && c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + ('a' - 'A'));
            ++i;
        } else if (toUpper && c >= 'a' && c <= 'z') {
            out += static_cast<char>(c - ('a' - 'A'));
            ++i;
        } else if (c >= 194 && c <= 223) {
            if (i + 2 > n) badEnd();
            const std::string ch = text.substr(i, 2);
            auto it = map.find(ch);
            out += it != map.end() ? it->second : ch;
            i += 2;
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

std::string Diacritics_t::lower(const std::string& text) const { return changeCase(text, false); }
std::string Diacritics_t::upper(const std::string& text) const { return changeCase(text, true); }

// A run of separators is only remembered, and its dash is written when another character follows
// and the output has begun. In " a - b " the first space finds no output before "a", the middle
// run becomes one dash before "b", and the last space is never written, which gives "a-b". The
// no-break space is the byte pair 194, 160.
std::string Diacritics_t::spacesToDashes(const std::string& text) const {
    std::string out;
    out.reserve(text.size());
    bool pending = false;  // a run of separators since the last other character
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        size_t sep = 0;
        if (c == '\t' || c == ' ' || c == '-') sep = 1;
        else if (static_cast<unsigned char>(c) == 194 && i + 1 < n && static_cast<unsigned char>(text[i + 1]) == 160)
            sep = 2;
        if (sep) {
            pending = true;
            i += sep;
            continue;
        }
        if (pending && !out.empty()) out += '-';
        pending = false;
        out += c;
        ++i;
    }
    return out;
}

// Folding comes first because it turns punctuation and no-break spaces into spaces, which the next
// step then joins. "Řeka, Loď" becomes "Reka  Lod" with two spaces, then "Reka-Lod", then
// "reka-lod".
std::string Diacritics_t::normalize(const std::string& text) const { return lower(spacesToDashes(fold(text))); }

// ---- wide tables ----------------------------------------------------------------------------

DiacriticsUnicode_t::DiacriticsUnicode_t() {
    insert(kNoBreakSpace, L' ');
    for (size_t i = 0; i < kLetters; ++i) {
        insert(kUpper[i], kBase[i]);
        insert(kLower[i], asciiLower(kBase[i]), kUpper[i]);
    }
}

void DiacriticsUnicode_t::insert(wchar_t character, wchar_t base) { _fold[character] = base; }

void DiacriticsUnicode_t::insert(wchar_t lower, wchar_t base, wchar_t upper) {
    _fold[lower] = base;
    _upper[lower] = upper;
    _lower[upper] = lower;
}

// 0 doubles as the mark for "no entry", which `fold` tests directly, so a base of 0 would count as
// missing.
wchar_t DiacriticsUnicode_t::get(wchar_t character) const {
    auto it = _fold.find(character);
    return it == _fold.end() ? 0 : it->second;
}

std::wstring DiacriticsUnicode_t::fold(const std::wstring& text) const {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        // The lower bound matters where wchar_t is signed. Other ASCII characters have no built-in
        // entry and are dropped, while the UTF-8 form writes a space for them.
        if (c >= 0 && c < 0x80 && keptAscii(static_cast<unsigned>(c))) out += c;
        else if (wchar_t base = get(c)) out += base;
    }
    return out;
}

std::wstring DiacriticsUnicode_t::lower(const std::wstring& text) const {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c >= L'A' && c <= L'Z') out += asciiLower(c);
        else if (c >= 0x80) {
            auto it = _lower.find(c);
            out += it == _lower.end() ? c : it->second;
        } else out += c;
    }
    return out;
}

std::wstring DiacriticsUnicode_t::upper(const std::wstring& text) const {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        if (c >= L'a' && c <= L'z') out += static_cast<wchar_t>(c - (L'a' - L'A'));
        else if (c >= 0x80) {
            auto it = _upper.find(c);
            out += it == _upper.end() ? c : it->second;
        } else out += c;
    }
    return out;
}

std::wstring DiacriticsUnicode_t::spacesToDashes(const std::wstring& text) const {
    std::wstring out;
    out.reserve(text.size());
    bool pending = false;
    for (wchar_t c : text) {
        if (c == L'\t' || c == L' ' || c == L'-' || c == kNoBreakSpace) {
            pending = true;
            continue;
        }
        if (pending && !out.empty()) out += L'-';
        pending = false;
        out += c;
    }
    return out;
}

// Because of that difference in `fold`, L"a_b" gives L"ab" here, while the UTF-8 form turns "a_b"
// into "a-b".
std::wstring DiacriticsUnicode_t::normalize(const std::wstring& text) const {
    return lower(spacesToDashes(fold(text)));
}

// ---- process-wide tables --------------------------------------------------------------------

const Diacritics_t& instance() {
    // The language builds this once even when several threads arrive together. It is const, so
    // `insert` cannot be called through the returned reference and threads can read it without a
    // lock.
    static const Diacritics_t table;
    return table;
}

const DiacriticsUnicode_t& instanceUnicode() {
    static const DiacriticsUnicode_t table;
    return table;
}

// The string type of the argument picks the table: std::string goes to the UTF-8 one, std::wstring
// to the code point one.
std::string fold(const std::string& text) { return instance().fold(text); }
std::string lower(const std::string& text) { return instance().lower(text); }
std::string upper(const std::string& text) { return instance().upper(text); }
std::string normalize(const std::string& text) { return instance().normalize(text); }
std::string spacesToDashes(const std::string& text) { return instance().spacesToDashes(text); }
std::wstring fold(const std::wstring& text) { return instanceUnicode().fold(text); }
std::wstring lower(const std::wstring& text) { return instanceUnicode().lower(text); }
std::wstring upper(const std::wstring& text) { return instanceUnicode().upper(text); }
std::wstring normalize(const std::wstring& text) { return instanceUnicode().normalize(text); }
std::wstring spacesToDashes(const std::wstring& text) { return instanceUnicode().spacesToDashes(text); }

}  // namespace diacritics
