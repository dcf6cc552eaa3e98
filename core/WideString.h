#pragma once
// `vq::string`: a wide text (one 32-bit code point per character) with the text operations of a
// scripting language and UTF-8 conversions in both directions.
//
// UTF-8 input is decoded leniently (never throws): a stray continuation byte, an invalid
// sequence or a sequence cut off by the end each give one "?".

#include <cstddef>
#include <iosfwd>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vq {

class string;

namespace detail {

// A set of characters, for the strip operations.
class contains {
public:
    explicit contains(const std::wstring& characters) : _set(characters.begin(), characters.end()) {}
    bool operator()(wchar_t c) const { return _set.count(c) != 0; }

private:
    std::set<wchar_t> _set;
};

}  // namespace detail

class string : public std::wstring {
public:
    class splitter;

    string() = default;
    string(const std::wstring& text) : std::wstring(text) {}
    string(std::wstring&& text) : std::wstring(std::move(text)) {}
    string(const wchar_t* text) : std::wstring(text ? text : L"") {}
    string(size_type count, wchar_t c) : std::wstring(count, c) {}
    template <class It>
    string(It first, It last) : std::wstring(first, last) {}
    // From UTF-8 (as `decode`); a null pointer gives the empty text.
    string(const char* utf8);
    string(const char* utf8, size_t length);
    string(const std::string& utf8);
    string(const string&) = default;
    string(string&&) = default;
    string& operator=(const string&) = default;
    string& operator=(string&&) = default;
    virtual ~string() = default;

    // UTF-8 -> wide text; never throws.
    static string decode(const std::string& utf8);
    // Wide text -> UTF-8 (classic forms up to 31 bits).
    static std::string encode(const std::wstring& text);

    // The text as UTF-8.
    std::string utf8() const { return encode(*this); }
    operator std::string() const { return utf8(); }

    string operator+(const string& other) const;
    string operator+(const std::wstring& other) const;
    string operator+(std::wstring&& other) const { return *this + static_cast<const std::wstring&>(other); }
    string operator+(const wchar_t* other) const;
    string operator+(const char* utf8) const;
    string operator+(const std::string& utf8) const;
    string& operator+=(const std::wstring& other);
    string& operator+=(const wchar_t* other);
    string& operator+=(const char* utf8);
    string& operator+=(const std::string& utf8);
    // The text repeated `n` times (none for n <= 0).
    string operator*(int n) const;
    string& operator*=(int n);

    bool operator==(const string& other) const { return compare(other) == 0; }
    bool operator==(const std::wstring& other) const { return compare(other) == 0; }
    bool operator==(const wchar_t* other) const;
    bool operator==(const char* utf8) const;
    bool operator==(const std::string& utf8) const;
    template <class T>
    bool operator!=(const T& other) const {
        return !(*this == other);
    }

    using std::wstring::find;
    string substr(size_type position = 0, size_type length = npos) const;

    // Case change through the diacritics tables (ASCII and the marked letters).
    string lower() const;
    string upper() const;
    bool startswith(const std::wstring& prefix) const;
    bool endswith(const std::wstring& suffix) const;
    // Every occurrence of `from`, searched from the left without overlaps, replaced by `to`;
    // the text unchanged when `from` is empty or absent.
    string replace(const std::wstring& from, const std::wstring& to) const;
    // Removes the characters of the set `characters` from both ends, the start or the end.
    string strip(const std::wstring& characters = L" \t\r\n\f\v") const;
    string lstrip(const std::wstring& characters = L" \t\r\n\f\v") const;
    string rstrip(const std::wstring& characters = L" \t\r\n\f\v") const;
    splitter split(const std::wstring& separator) const;
};

// The text and the separator of a split; `parts` gives the pieces.
class string::splitter : public std::pair<string, string> {
public:
    splitter(const string& text, const string& separator) : std::pair<string, string>(text, separator) {}
    // The pieces between the separators (empty pieces kept: "a,,b" by "," gives "a", "", "b");
    // with an empty separator, the runs of non-whitespace characters.
    std::vector<string> parts() const;
};

// Stream input reads one whitespace-separated UTF-8 word; output writes UTF-8.
std::istream& operator>>(std::istream& in, string& text);
std::ostream& operator<<(std::ostream& out, const string& text);

}  // namespace vq
