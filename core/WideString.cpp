/*
 * Builds the wide text on top of std::wstring. UTF-8 input goes through the free decoder in its
 * lenient mode, and the narrow overloads of +, += and == first make a temporary wide text and then
 * hand over to a wide overload, so the conversion rules stay in one place. The text operations
 * return new texts and leave their source alone, while +=, *= and stream input change their
 * target. A split copies text and separator into a splitter, and the search runs when its parts
 * are asked for.
 */
#include "WideString.h"

#include <cstring>
#include <istream>
#include <ostream>

#include "Diacritics.h"
#include "Utf8.h"

namespace vq {

string::string(const char* utf8) : std::wstring(utf8 ? ::decode(std::string(utf8), true) : std::wstring()) {}

string::string(const char* utf8, size_t length)
    : std::wstring(utf8 ? ::decode(std::string(utf8, length), true) : std::wstring()) {}

string::string(const std::string& utf8) : std::wstring(::decode(utf8, true)) {}

string string::decode(const std::string& utf8) { return string(::decode(utf8, true)); }

// The leading :: picks the free encoder; without it the member would call itself without end.
std::string string::encode(const std::wstring& text) { return ::encode(text); }

string string::operator+(const std::wstring& other) const {
    string out(*this);
    out.append(other);
    return out;
}
// The cast selects the std::wstring overload; without it this operator would call itself.
string string::operator+(const string& other) const { return *this + static_cast<const std::wstring&>(other); }
string string::operator+(const wchar_t* other) const { return *this + string(other); }
string string::operator+(const char* utf8) const { return *this + string(utf8); }
string string::operator+(const std::string& utf8) const { return *this + string(utf8); }

string& string::operator+=(const std::wstring& other) {
    append(other);
    return *this;
}
string& string::operator+=(const wchar_t* other) { return *this += string(other); }
string& string::operator+=(const char* utf8) { return *this += string(utf8); }
string& string::operator+=(const std::string& utf8) { return *this += string(utf8); }

string string::operator*(int n) const {
    string out;
    if (n <= 0) return out;
    out.reserve(size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) out.append(*this);
    return out;
}

string& string::operator*=(int n) {
    // Zero or a negative count empties the text; 1 is skipped because it would only rebuild the
    // same text.
    if (n != 1) *this = *this * n;
    return *this;
}

// A null pointer becomes the empty text here, so it compares equal to an empty text.
bool string::operator==(const wchar_t* other) const { return *this == string(other); }
bool string::operator==(const char* utf8) const { return *this == string(utf8); }
bool string::operator==(const std::string& utf8) const { return *this == string(utf8); }

string string::substr(size_type position, size_type length) const {
    return string(std::wstring::substr(position, length));
}

string string::lower() const { return string(diacritics::lower(static_cast<const std::wstring&>(*this))); }
string string::upper() const { return string(diacritics::upper(static_cast<const std::wstring&>(*this))); }

// compare cuts its range to the text's length, so a text shorter than the prefix is simply
// unequal.
bool string::startswith(const std::wstring& prefix) const { return compare(0, prefix.size(), prefix) == 0; }

bool string::endswith(const std::wstring& suffix) const {
    // The size test has to come first: with a longer suffix the unsigned difference would wrap and
    // compare would throw.
    return size() >= suffix.size() && compare(size() - suffix.size(), suffix.size(), suffix) == 0;
}

string string::replace(const std::wstring& from, const std::wstring& to) const {
    // An empty pattern matches at the search start without moving it on, so the loop below would
    // never end.
    if (from.empty()) return *this;
    string out;
    size_type start = 0;
    for (size_type at = find(from); at != npos; at = find(from, start)) {
        out.append(*this, start, at - start);
        out.append(to);
        // The search resumes behind the match: "aaa" with "aa" replaced by "b" matches at 0,
        // resumes at 2 and gives "ba".
        start = at + from.size();
    }
    out.append(*this, start, npos);
    return out;
}

string string::strip(const std::wstring& characters) const { return lstrip(characters).rstrip(characters); }

string string::lstrip(const std::wstring& characters) const {
    const detail::contains in(characters);
    size_type first = 0;
    while (first < size() && in((*this)[first])) ++first;
    // When every character is stripped, first equals size(), which substr accepts and answers with
    // the empty text.
    return substr(first);
}

string string::rstrip(const std::wstring& characters) const {
    const detail::contains in(characters);
    size_type end = size();
    while (end > 0 && in((*this)[end - 1])) --end;
    return substr(0, end);
}

string::splitter string::split(const std::wstring& separator) const { return splitter(*this, string(separator)); }

std::vector<string> string::splitter::parts() const {
    const string& text = first;
    const string& sep = second;
    std::vector<string> out;
    if (sep.empty()) {
        static const detail::contains space(L" \t\r\n\f\v");
        size_type i = 0;
        while (i < text.size()) {
            while (i < text.size() && space(text[i])) ++i;
            size_type begin = i;
            while (i < text.size() && !space(text[i])) ++i;
            // After trailing whitespace begin is already at the end, so this test keeps an empty
            // last piece out.
            if (i > begin) out.push_back(text.substr(begin, i - begin));
        }
        return out;
    }
    size_type start = 0;
    for (size_type at = text.find(sep); at != npos; at = text.find(sep, start)) {
        out.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
    // The rest is added even when empty: "a," by "," gives "a" and "", and an empty text gives one
    // empty piece.
    out.push_back(text.substr(start));
    return out;
}

std::istream& operator>>(std::istream& in, string& text) {
    std::string word;
    // A failed read leaves the target text as it was.
    if (in >> word) text = string::decode(word);
    return in;
}

std::ostream& operator<<(std::ostream& out, const string& text) { return out << text.utf8(); }

}  // namespace vq
