#pragma once
// UTF-8 <-> wide text.

#include <string>

// Decodes UTF-8. Overlong forms, surrogates (U+D800..U+DFFF), values above U+10FFFF, stray or
// missing continuation bytes and a sequence cut off by the end are invalid: each invalid
// sequence gives one "?" when `lenient`, else throws std::runtime_error("Can't decode").
std::wstring decode(const std::string& text, bool lenient);
// Encodes code points in the classic UTF-8 forms up to 31 bits (1 to 6 bytes).
std::string encode(const std::wstring& text);
