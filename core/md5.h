#pragma once
// MD5 (RFC 1321).

#include <cstddef>
#include <string>

// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5(const std::string& text);
std::string md5(const void* data, size_t length);
