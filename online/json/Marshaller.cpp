#include "json/Marshaller.h"

#include <charconv>
#include <cmath>

namespace json {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

// Bytes written unchanged inside a string: 32 to 127 except the double quote, "/" and the
// backslash.
struct PlainTable {
    bool plain[256];
    constexpr PlainTable() : plain() {
        // Bytes from 128 up keep the false set by plain(), so they end a run and reach decode.
        for (int c = 32; c < 128; ++c) plain[c] = c != '"' && c != '/' && c != '\\';
    }
};
constexpr PlainTable plainTable;

// Being noreturn tells the compiler that decode has set its code on each path that returns.
[[noreturn]] void invalidUtf8() { throw error("Invalid UTF-8 data"); }

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

void appendEscape(std::string& out, unsigned code) {
    char text[6] = {'\\', 'u', hexDigits[(code >> 12) & 0xF], hexDigits[(code >> 8) & 0xF],
                    hexDigits[(code >> 4) & 0xF], hexDigits[code & 0xF]};
    out.append(text, 6);
}

// Decodes one well-formed UTF-8 sequence of two to four bytes at p. Unpaired surrogates in
// three-byte form are accepted (the parser makes them from lone \u escapes); a high surrogate
// directly followed by a low one in that form is refused, as it would read back as one
// four-byte character.
unsigned decode(const unsigned char*& p, const unsigned char* end) {
    unsigned char c = *p;
    std::ptrdiff_t left = end - p;
    unsigned code;
    // The lead bytes 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through
    // to the refusal at the end.
    if (c >= 0xC2 && c <= 0xDF) {
        if (left < 2 || !isContinuation(p[1])) invalidUtf8();
        code = (static_cast<unsigned>(c & 0x1F) << 6) | (p[1] & 0x3F);
        p += 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        if (left < 3 || !isContinuation(p[1]) || !isContinuation(p[2])) invalidUtf8();
        code = (static_cast<unsigned>(c & 0x0F) << 12) | (static_cast<unsigned>(p[1] & 0x3F) << 6) |
               (p[2] & 0x3F);
        // Refuses overlong forms: 0xE0 0x80 0xAF would yield 0x2F, which has a shorter encoding.
        if (code < 0x800) invalidUtf8();
        p += 3;
        // p is already past the high surrogate here, so p[0] and p[1] belong to the next sequence;
        // 0xED followed by 0xB0 to 0xBF begins a low surrogate.
        if (code >= 0xD800 && code < 0xDC00 && end - p >= 3 && p[0] == 0xED && p[1] >= 0xB0 &&
            p[1] <= 0xBF)
            invalidUtf8();
    } else if (c >= 0xF0 && c <= 0xF4) {
        if (left < 4 || !isContinuation(p[1]) || !isContinuation(p[2]) || !isContinuation(p[3]))
            invalidUtf8();
        code = (static_cast<unsigned>(c & 0x07) << 18) | (static_cast<unsigned>(p[1] & 0x3F) << 12) |
               (static_cast<unsigned>(p[2] & 0x3F) << 6) | (p[3] & 0x3F);
        // The lead byte alone does not settle the range: 0xF4 0x90 0x80 0x80 decodes to 0x110000,
        // one past the last character.
        if (code < 0x10000 || code > 0x10FFFF) invalidUtf8();
        p += 4;
    } else {
        invalidUtf8();
    }
    return code;
}

class Writer {
public:
    explicit Writer(std::string& out) : _out(out) {}

    // depth counts the arrays and objects around value. Only containers test it, so a scalar may
    // sit inside maxDepth nested containers while one more container there throws.
    void write(const Value& value, std::size_t depth) {
        switch (value.type()) {
        case Value::NullType: _out.append("null", 4); break;
        case Value::BoolType:
            if (static_cast<const Bool&>(value).value()) {
                _out.append("true", 4);
            } else {
                _out.append("false", 5);
            }
            break;
        case Value::IntType: writeInt(static_cast<const Int&>(value).value()); break;
        case Value::DoubleType: writeDouble(static_cast<const Double&>(value).value()); break;
        case Value::StringType: writeString(static_cast<const String&>(value)); break;
        case Value::ArrayType: {
            if (depth >= maxDepth) throw error("JSON nesting too deep");
            const auto& array = static_cast<const Array&>(value);
            _out.push_back('[');
            bool first = true;
            for (const Value* element : array) {
                if (!first) _out.push_back(',');
                first = false;
                write(*element, depth + 1);
            }
            _out.push_back(']');
            break;
        }
        case Value::StructType: {
            if (depth >= maxDepth) throw error("JSON nesting too deep");
            const auto& object = static_cast<const Struct&>(value);
            _out.push_back('{');
            bool first = true;
            for (const auto& member : object) {
                if (!first) _out.push_back(',');
                first = false;
                writeString(member.first);
                _out.push_back(':');
                write(*member.second, depth + 1);
            }
            _out.push_back('}');
            break;
        }
        default: throw error("Invalid JSON value");
        }
    }

private:
    void writeInt(std::int64_t value) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the conversion
        // cannot run out of room.
        char text[24];
        auto result = std::to_chars(text, text + sizeof text, value);
        _out.append(text, result.ptr);
    }

    void writeDouble(double value) {
        if (std::isnan(value)) {
            // signbit is needed because a comparison such as value < 0 is false for a nan of
            // either sign.
            _out.append(std::signbit(value) ? "-nan" : "nan");
            return;
        }
        if (std::isinf(value)) {
            _out.append(value < 0 ? "-inf" : "inf");
            return;
        }
        // As "%.17g": every double reads back exactly.
        char text[40];
        auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 17);
        _out.append(text, result.ptr);
        // A point keeps a whole-valued double a Double when read back.
        for (const char* p = text; p != result.ptr; ++p) {
            if (*p == '.' || *p == 'e') return;
        }
        // Reached only for bare digits: 1.0 converts to 1 and becomes 1.0, and negative zero
        // becomes -0.0. 1e17 converts to 1e+17 and has returned above.
        _out.append(".0", 2);
    }

    void writeString(const std::string& text) {
        _out.push_back('"');
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const auto* end = p + text.size();
        while (p != end) {
            const unsigned char* run = p;
            while (p != end && plainTable.plain[*p]) ++p;
            _out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
            if (p == end) break;
            unsigned char c = *p;
            if (c >= 0x80) {
                unsigned code = decode(p, end);
                if (code >= 0x10000) {
                    // Splits the 20 bits left after the subtraction into two halves: U+1F600
                    // leaves 0xF600, which gives 0xD83D and 0xDE00.
                    code -= 0x10000;
                    appendEscape(_out, 0xD800 + (code >> 10));
                    appendEscape(_out, 0xDC00 + (code & 0x3FF));
                } else {
                    appendEscape(_out, code);
                }
                // decode has already moved p past the whole sequence; the ++p below would skip a
                // byte of the next character.
                continue;
            }
            ++p;
            switch (c) {
            case '"': _out.append("\\\"", 2); break;
            case '\\': _out.append("\\\\", 2); break;
            case '/': _out.append("\\/", 2); break;
            case '\b': _out.append("\\b", 2); break;
            case '\f': _out.append("\\f", 2); break;
            case '\n': _out.append("\\n", 2); break;
            case '\r': _out.append("\\r", 2); break;
            case '\t': _out.append("\\t", 2); break;
            default: appendEscape(_out, c); break;
            }
        }
        _out.push_back('"');
    }

    std::string& _out;
};

}  // namespace

void detail::marshall(const Value& value, std::string& out) {
    // out may already hold the caller's text, so a failure removes only what was appended after
    // this length.
    std::size_t had = out.size();
    try {
        Writer(out).write(value, 0);
    } catch (...) {
        out.resize(had);
        throw;
    }
}

Marshaller::Marshaller(std::ostream& out) : _out(out) {}

Marshaller::~Marshaller() = default;

void Marshaller::marshall(const Value& value) {
    std::string text;
    detail::marshall(value, text);
    _out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

}  // namespace json
