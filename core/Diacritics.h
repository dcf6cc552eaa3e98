#pragma once
// Central European letters with marks: folding to base letters, case change and key forms
// ("Žlutý kůň" -> "zluty-kun"), once over UTF-8 texts and once over wide texts.

#include <map>
#include <string>

// Empty marker: referencing it keeps the tables' object in a link.
void libdiacritics_present();

namespace diacritics {

// The tables over UTF-8 character texts (each key and value is one whole character).
class Diacritics_t {
public:
    // Builds the tables with the built-in letters (no-break space and 38 marked letters).
    Diacritics_t();

    // Adds the fold entry `character` -> `base`.
    void insert(const std::string& character, const std::string& base);
    // Adds the fold entry `lower` -> `base` and the case entries `lower` <-> `upper`.
    void insert(const std::string& lower, const std::string& base, const std::string& upper);
    // The fold entry of one character: a one-byte character without entry comes back unchanged,
    // a longer one without entry gives "".
    std::string get(const std::string& character) const;

    // Letters with marks to their base letters. ASCII tab, space, "-", digits and letters stay,
    // other ASCII bytes become spaces, multi-byte characters go through `get`. Throws
    // std::runtime_error("Bad utf-8 character in input") for a byte 128..193 or above 244 in
    // lead position and ("Bad utf-8 character at end of input") for a character cut off by the end.
    std::string fold(const std::string& text) const;
    // ASCII and two-byte letters of the table to lower (upper) case; every other byte passes.
    // Throws ("Bad utf-8 character at end of input") for a two-byte character cut off by the end.
    std::string lower(const std::string& text) const;
    std::string upper(const std::string& text) const;
    // Drops leading and trailing separators (tab, space, "-", no-break space) and turns every run
    // of them between other characters into one "-".
    std::string spacesToDashes(const std::string& text) const;
    // lower(spacesToDashes(fold(text))).
    std::string normalize(const std::string& text) const;

    const std::map<std::string, std::string>& foldMap() const { return _fold; }
    const std::map<std::string, std::string>& upperMap() const { return _upper; }
    const std::map<std::string, std::string>& lowerMap() const { return _lower; }

private:
    std::string changeCase(const std::string& text, bool toUpper) const;

    std::map<std::string, std::string> _fold;   // character -> base letter
    std::map<std::string, std::string> _upper;  // lower case -> upper case
    std::map<std::string, std::string> _lower;  // upper case -> lower case
};

// The same tables over code points.
class DiacriticsUnicode_t {
public:
    DiacriticsUnicode_t();

    void insert(wchar_t character, wchar_t base);
    void insert(wchar_t lower, wchar_t base, wchar_t upper);
    // The fold entry of `character`, or 0 when it has none.
    wchar_t get(wchar_t character) const;

    // Tab, space, "-", digits and ASCII letters stay; any other character becomes its fold entry
    // or is dropped when it has none. Never throws.
    std::wstring fold(const std::wstring& text) const;
    // ASCII letters and the table's letters to lower (upper) case; others are kept.
    std::wstring lower(const std::wstring& text) const;
    std::wstring upper(const std::wstring& text) const;
    // As the UTF-8 form; the no-break space is U+00A0.
    std::wstring spacesToDashes(const std::wstring& text) const;
    std::wstring normalize(const std::wstring& text) const;

    const std::map<wchar_t, wchar_t>& foldMap() const { return _fold; }
    const std::map<wchar_t, wchar_t>& upperMap() const { return _upper; }
    const std::map<wchar_t, wchar_t>& lowerMap() const { return _lower; }

private:
    std::map<wchar_t, wchar_t> _fold;
    std::map<wchar_t, wchar_t> _upper;
    std::map<wchar_t, wchar_t> _lower;
};

// The process-wide tables, built when the library loads (and on first use before that).
const Diacritics_t& instance();
const DiacriticsUnicode_t& instanceUnicode();

// The operations on the process-wide tables.
std::string fold(const std::string& text);
std::string lower(const std::string& text);
std::string upper(const std::string& text);
std::string normalize(const std::string& text);
std::string spacesToDashes(const std::string& text);
std::wstring fold(const std::wstring& text);
std::wstring lower(const std::wstring& text);
std::wstring upper(const std::wstring& text);
std::wstring normalize(const std::wstring& text);
std::wstring spacesToDashes(const std::wstring& text);

}  // namespace diacritics
