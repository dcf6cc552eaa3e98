/*
 * Reads XML property lists into either a Value tree or legacy Ref objects, and writes Value trees
 * back as XML. Both readers go through parseWith, which checks the input, lets libxml2 build a
 * document and finds the single container under the root; build then walks it recursively and
 * creates results through a form object, so the grammar rules exist once for both outputs. Errors
 * travel up as a false return with a message in err, and the public functions copy it out if the
 * caller asked. Writing is a separate recursion through writeValue that shares the nesting limit.
 */
#include "engine/PropertyList.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "engine/LegacyObjects.h"
#include "engine/Value.h"

namespace engine {
namespace plist {

namespace {

enum class Kind { DICT, ARRAY, KEY, STRING, INTEGER, REAL, TRUE_, FALSE_, DATE, DATA, UNKNOWN };

const char* nameOf(const xmlNode* n) {
    return reinterpret_cast<const char*>(n->name);
}

// Matches exact, case-sensitive element names. Anything else becomes UNKNOWN, which build turns
// into an error instead of skipping the element.
Kind kindOf(const xmlNode* n) {
    const char* name = nameOf(n);
    if (!std::strcmp(name, "dict")) return Kind::DICT;
    if (!std::strcmp(name, "array")) return Kind::ARRAY;
    if (!std::strcmp(name, "key")) return Kind::KEY;
    if (!std::strcmp(name, "string")) return Kind::STRING;
    if (!std::strcmp(name, "integer")) return Kind::INTEGER;
    if (!std::strcmp(name, "real")) return Kind::REAL;
    if (!std::strcmp(name, "true")) return Kind::TRUE_;
    if (!std::strcmp(name, "false")) return Kind::FALSE_;
    if (!std::strcmp(name, "date")) return Kind::DATE;
    if (!std::strcmp(name, "data")) return Kind::DATA;
    return Kind::UNKNOWN;
}

// Tells indentation between elements from real stray text, using the four XML whitespace
// characters. A null content pointer counts as blank.
bool isBlank(const xmlChar* s) {
    if (!s) return true;
    for (; *s; ++s) {
        if (*s != ' ' && *s != '\t' && *s != '\n' && *s != '\r') return false;
    }
    return true;
}

std::string trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\n' || s[b] == '\r')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
    // For an all-blank string b has reached the end, where substr still legally returns an empty
    // string.
    return s.substr(b, e - b);
}

std::string where(const xmlNode* n) {
    return "line " + std::to_string(xmlGetLineNo(n));
}

// The character content of a scalar element: text and CDATA only. Entity references to entities
// declared in the file are refused (their expansion is unbounded).
bool scalarText(const xmlNode* el, std::string& text, std::string& err) {
    text.clear();
    // Comments and processing instructions may split the text into several nodes, so the pieces
    // are joined: "ab", a comment and "cd" give "abcd". Character references and the predefined
    // entities such as &amp; already arrive as plain text and do not reach the entity case.
    for (const xmlNode* c = el->children; c; c = c->next) {
        switch (c->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (c->content) text += reinterpret_cast<const char*>(c->content);
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            case XML_ENTITY_REF_NODE:
                err = where(c) + ": entity reference &" + std::string(nameOf(c)) + "; not supported";
                return false;
            default:
                err = where(c) + ": unexpected <" + std::string(nameOf(c)) + "> inside <" + nameOf(el) + ">";
                return false;
        }
    }
    return true;
}

// Accepts a literal only if all of it is a number that fits in 64 signed bits. The consumed count
// rejects trailing characters, as in "12px". The caller trims first.
bool parseInteger(const std::string& literal, int64_t& out) {
    if (literal.empty()) return false;
    size_t consumed = 0;
    if (!valuetext::leadingInt64(literal, out, &consumed) || consumed != literal.size()) return false;
    // Refuse values beyond 64 bits rather than keeping a saturated number.
    size_t digitsAt = (literal[0] == '-' || literal[0] == '+') ? 1 : 0;
    // Leading zeros are dropped so that length reflects magnitude; one digit is kept so "000"
    // becomes "0".
    std::string digits = literal.substr(digitsAt);
    while (digits.size() > 1 && digits[0] == '0') digits.erase(0, 1);
    // The negative range reaches one further than the positive one. With equal lengths, comparing
    // digit strings as text orders them as numbers, so 9223372036854775808 passes only with a
    // minus sign.
    const char* limit = literal[0] == '-' ? "9223372036854775808" : "9223372036854775807";
    if (digits.size() > 19 || (digits.size() == 19 && digits > limit)) return false;
    return true;
}

// The spellings of NaN and infinity are matched here, ignoring case, before the numeric parser
// sees the text. Everything else must be consumed to its last character.
bool parseReal(const std::string& literal, double& out) {
    std::string lower;
    for (char c : literal) lower += static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
    if (lower == "nan" || lower == "+nan" || lower == "-nan") {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (lower == "inf" || lower == "+inf" || lower == "infinity" || lower == "+infinity") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    if (lower == "-inf" || lower == "-infinity") {
        out = -std::numeric_limits<double>::infinity();
        return true;
    }
    size_t consumed = 0;
    return !literal.empty() && literal[0] != ' ' && valuetext::leadingDouble(literal, out, &consumed) &&
           consumed == literal.size();
}

// Builds either the typed form (Value) or the legacy form (Ref*) from the same walk.
struct ValueForm {
    using Out = Value;
    Out makeMap() { return Value(ValueMap()); }
    Out makeVector() { return Value(ValueVector()); }
    void put(Out& map, const std::string& key, Out&& v) { map.asValueMap().set(key, std::move(v)); }
    void append(Out& vec, Out&& v) { vec.asValueVector().push_back(std::move(v)); }
    Out string(const std::string& s) { return Value(s); }
    // The cast names one exact integer type, since int64_t is long on some platforms and long long
    // on others. The literal is needed only by the legacy form.
    Out integer(int64_t v, const std::string&) { return Value(static_cast<long long>(v)); }
    Out real(double v, const std::string&) { return Value(v); }
    Out boolean(bool v) { return Value(v); }
};

struct LegacyForm {
    // An owned reference (or null).
    struct Out {
        Ref* ref = nullptr;
        Out() = default;
        explicit Out(Ref* r) : ref(r) {}
        Out(Out&& o) noexcept : ref(o.ref) { o.ref = nullptr; }
        // Swapping hands the old reference to the source object, whose destructor releases it, so
        // nothing needs releasing here.
        Out& operator=(Out&& o) noexcept {
            std::swap(ref, o.ref);
            return *this;
        }
        ~Out() {
            if (ref) ref->release();
        }
        // Gives up ownership without releasing, for passing the finished tree to a caller.
        Ref* take() {
            Ref* r = ref;
            ref = nullptr;
            return r;
        }
    };
    Out makeMap() { return Out(new Dictionary()); }
    Out makeVector() { return Out(new Array()); }
    // The reference is not taken out of v, so the child in build still releases its own when it
    // goes out of scope. The container has to hold a reference of its own. The cast relies on map
    // coming from makeMap.
    void put(Out& map, const std::string& key, Out&& v) {
        static_cast<Dictionary*>(map.ref)->setObject(v.ref, key);
    }
    void append(Out& vec, Out&& v) { static_cast<Array*>(vec.ref)->addObject(v.ref); }
    Out string(const std::string& s) { return Out(new String(s)); }
    Out integer(int64_t, const std::string& literal) { return Out(new String(literal)); }
    Out real(double, const std::string& literal) { return Out(new String(literal)); }
    Out boolean(bool v) { return Out(new String(v ? "true" : "false")); }
};

// Converts one element and everything below it. out is assigned only once the element has been
// read completely, so a failure inside a container discards the partial container through its
// destructor.
template <class Form>
bool build(const xmlNode* el, int depth, Form& form, typename Form::Out& out, std::string& err) {
    Kind kind = kindOf(el);
    switch (kind) {
        case Kind::DICT:
        case Kind::ARRAY: {
            // The top container has depth 1, and the limit bounds the recursion. Only containers
            // are checked, so scalars may still sit inside a container at the deepest allowed
            // level.
            if (depth > kMaxDepth) {
                err = where(el) + ": nesting deeper than " + std::to_string(kMaxDepth) + " levels";
                return false;
            }
            bool isDict = kind == Kind::DICT;
            typename Form::Out container = isDict ? form.makeMap() : form.makeVector();
            // A dict alternates between waiting for a key and waiting for its value; haveKey
            // records which. Arrays never set it.
            bool haveKey = false;
            std::string key;
            for (const xmlNode* c = el->children; c; c = c->next) {
                if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE) continue;
                if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
                    if (!isBlank(c->content)) {
                        err = where(c) + ": stray text inside <" + nameOf(el) + ">";
                        return false;
                    }
                    continue;
                }
                // Entity references land here, so they are refused between elements as well as
                // inside scalars.
                if (c->type != XML_ELEMENT_NODE) {
                    err = where(c) + ": unexpected content inside <" + nameOf(el) + ">";
                    return false;
                }
                Kind ck = kindOf(c);
                if (isDict && !haveKey) {
                    if (ck != Kind::KEY) {
                        err = where(c) + ": <" + nameOf(c) + "> where a <key> was expected";
                        return false;
                    }
                    if (!scalarText(c, key, err)) return false;
                    haveKey = true;
                    continue;
                }
                // Two keys in a row end here, and the message names the first one, which is the
                // key lacking a value.
                if (ck == Kind::KEY) {
                    err =
                        where(c) + (isDict ? ": key \"" + key + "\" has no value" : ": <key> inside <array>");
                    return false;
                }
                typename Form::Out child;
                if (!build(c, depth + 1, form, child, err)) return false;
                if (isDict) {
                    form.put(container, key, std::move(child));
                    haveKey = false;
                } else {
                    form.append(container, std::move(child));
                }
            }
            // The children ran out right after a key.
            if (haveKey) {
                err = where(el) + ": key \"" + key + "\" has no value";
                return false;
            }
            out = std::move(container);
            return true;
        }
        case Kind::STRING:
        case Kind::DATE:
        case Kind::DATA: {
            std::string text;
            if (!scalarText(el, text, err)) return false;
            // Only strings keep their surrounding whitespace. Dates and data are passed on as
            // trimmed text, without being interpreted or decoded.
            out = form.string(kind == Kind::STRING ? text : trim(text));
            return true;
        }
        case Kind::INTEGER: {
            std::string text;
            if (!scalarText(el, text, err)) return false;
            std::string literal = trim(text);
            int64_t v = 0;
            if (!parseInteger(literal, v)) {
                // The quoted text is cut to 40 bytes to keep messages short.
                err = where(el) + ": bad <integer> \"" + literal.substr(0, 40) + "\"";
                return false;
            }
            out = form.integer(v, literal);
            return true;
        }
        case Kind::REAL: {
            std::string text;
            if (!scalarText(el, text, err)) return false;
            std::string literal = trim(text);
            double v = 0;
            if (!parseReal(literal, v)) {
                err = where(el) + ": bad <real> \"" + literal.substr(0, 40) + "\"";
                return false;
            }
            out = form.real(v, literal);
            return true;
        }
        case Kind::TRUE_:
        case Kind::FALSE_: {
            std::string text;
            if (!scalarText(el, text, err)) return false;
            // Both <true/> and <true></true> are accepted, with or without whitespace inside.
            if (!trim(text).empty()) {
                err = where(el) + ": text inside <" + nameOf(el) + "/>";
                return false;
            }
            out = form.boolean(kind == Kind::TRUE_);
            return true;
        }
        case Kind::KEY:
            err = where(el) + ": <key> outside a <dict>";
            return false;
        case Kind::UNKNOWN:
            break;
    }
    err = where(el) + ": unknown element <" + nameOf(el) + ">";
    return false;
}

struct DocDeleter {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct CtxtDeleter {
    void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// Parses the XML and finds the single dict/array under <plist>.
template <class Form>
bool parseWith(const char* data, size_t size, Form& form, typename Form::Out& out, std::string& err) {
    if (!data || size == 0) {
        err = "empty file";
        return false;
    }
    // Tested before the XML parser runs, so the caller gets a specific message instead of a syntax
    // error.
    if (size >= 6 && std::memcmp(data, "bplist", 6) == 0) {
        err = "binary property lists are not supported";
        return false;
    }
    // The libxml2 call takes its length as an int, so a larger size would not survive the cast
    // below.
    if (size > static_cast<size_t>(INT_MAX)) {
        err = "file too large";
        return false;
    }
    initLibrary();
    std::unique_ptr<xmlParserCtxt, CtxtDeleter> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        err = "out of memory";
        return false;
    }
    // No network, no DTD loading, no entity substitution; errors are reported here, not printed.
    std::unique_ptr<xmlDoc, DocDeleter> doc(
        xmlCtxtReadMemory(ctxt.get(), data, static_cast<int>(size), nullptr, nullptr,
                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    if (!doc) {
        // The error record belongs to the parser context, so its text is copied into err while
        // ctxt is alive. libxml2 messages usually end in a newline, which trim removes.
        const xmlError* e = xmlCtxtGetLastError(ctxt.get());
        if (e && e->message) {
            std::string msg = trim(e->message);
            err = "XML error at line " + std::to_string(e->line) + ": " + msg;
        } else {
            err = "not well-formed XML";
        }
        return false;
    }
    const xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || std::strcmp(nameOf(root), "plist") != 0) {
        err = std::string("root element is <") + (root ? nameOf(root) : "none") + ">, not <plist>";
        return false;
    }
    // The whole child list is scanned even after a value is found, so that a second value or
    // trailing text is reported.
    const xmlNode* top = nullptr;
    for (const xmlNode* c = root->children; c; c = c->next) {
        if (c->type == XML_COMMENT_NODE || c->type == XML_PI_NODE) continue;
        if (c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) {
            if (!isBlank(c->content)) {
                err = where(c) + ": stray text inside <plist>";
                return false;
            }
            continue;
        }
        if (c->type != XML_ELEMENT_NODE) {
            err = where(c) + ": unexpected content inside <plist>";
            return false;
        }
        if (top) {
            err = where(c) + ": more than one value inside <plist>";
            return false;
        }
        top = c;
    }
    if (!top) {
        err = "<plist> holds no value";
        return false;
    }
    Kind k = kindOf(top);
    if (k != Kind::DICT && k != Kind::ARRAY) {
        err = where(top) + ": <plist> holds <" + nameOf(top) + ">, not a <dict> or <array>";
        return false;
    }
    // The form copies what it needs out of the nodes, because the document is freed on return.
    return build(top, 1, form, out, err);
}

// --- Writing ---------------------------------------------------------------------------------------

// Appends `s` escaped for element content; characters XML 1.0 cannot carry become U+FFFD.
void appendEscaped(std::string& out, const std::string& s) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t n = s.size(), i = 0;
    static const char kReplacement[] = "\xEF\xBF\xBD";
    while (i < n) {
        unsigned char c = p[i];
        if (c < 0x80) {
            switch (c) {
                case '&':
                    out += "&amp;";
                    break;
                case '<':
                    out += "&lt;";
                    break;
                // Escaping this everywhere also covers the sequence ]]>, which may not appear in
                // element content.
                case '>':
                    out += "&gt;";
                    break;
                case '\r':
                    // A parser turns a raw carriage return into a line feed, so only a character
                    // reference survives being read back.
                    out += "&#13;";
                    break;
                case '\t':
                case '\n':
                    out += static_cast<char>(c);
                    break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        if (c == 0x7F) {
                            out += static_cast<char>(c);  // allowed by XML 1.0
                        } else {
                            out += kReplacement;
                        }
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++i;
            continue;
        }
        // Decode one UTF-8 sequence and check it.
        size_t len = 0;
        uint32_t cp = 0;
        // The lead byte fixes the length and supplies the top bits. C0 and C1 are left out because
        // they could only start overlong forms, and bytes above F4 would exceed U+10FFFF. Bytes C3
        // A9 give 3, then (3 << 6) | 0x29 = 0xE9.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // The length test comes first, so a sequence cut off at the end of the string is not read
        // past it.
        bool valid = len != 0 && i + len <= n;
        for (size_t k = 1; valid && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                valid = false;
            } else {
                cp = (cp << 6) | (p[i + k] & 0x3F);
            }
        }
        if (valid) {
            // Rejects a code point stored in more bytes than it needs, such as E0 80 80 for zero.
            // Two-byte forms were already covered by the lead byte range.
            bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
            bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
            bool notChar = cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF;
            valid = !overlong && !surrogate && !notChar;
        }
        if (valid) {
            out.append(s, i, len);
            i += len;
        } else {
            out += kReplacement;
            // Only one byte is skipped, so a valid character right after a broken lead byte is
            // kept. A broken sequence can therefore yield several replacements: a trailing E2 82
            // gives two.
            ++i;
        }
    }
}

// Appends one value, indented by depth - 1 tabs, so depth must be at least 1. On failure out keeps
// the partial text, which write clears.
bool writeValue(const Value& v, int depth, std::string& out, std::string& err) {
    std::string pad(static_cast<size_t>(depth - 1), '\t');
    switch (v.getType()) {
        case Value::Type::NONE:
            // A null writes nothing, so inside an array it disappears and later elements move up:
            // 1, null, 2 is written as two elements.
            return true;
        case Value::Type::BOOLEAN:
            out += pad + (v.asBool() ? "<true/>\n" : "<false/>\n");
            return true;
        case Value::Type::INTEGER:
            out += pad + "<integer>" + v.asString() + "</integer>\n";
            return true;
        case Value::Type::DOUBLE:
            out += pad + "<real>" + v.asString() + "</real>\n";
            return true;
        case Value::Type::STRING:
            out += pad + "<string>";
            appendEscaped(out, v.asString());
            out += "</string>\n";
            return true;
        case Value::Type::VECTOR:
        case Value::Type::MAP:
            break;
    }
    // Same limit and same starting depth as build, so nesting accepted here is also accepted when
    // read back.
    if (depth > kMaxDepth) {
        err = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        return false;
    }
    if (v.getType() == Value::Type::VECTOR) {
        if (v.asValueVector().empty()) {
            out += pad + "<array/>\n";
            return true;
        }
        out += pad + "<array>\n";
        for (const Value& e : v.asValueVector()) {
            if (!writeValue(e, depth + 1, out, err)) return false;
        }
        out += pad + "</array>\n";
        return true;
    }
    if (v.asValueMap().empty()) {
        out += pad + "<dict/>\n";
        return true;
    }
    out += pad + "<dict>\n";
    for (const auto& kv : v.asValueMap()) {
        // The key must be skipped along with its null value, as build refuses a key with no value
        // after it.
        if (kv.second.isNull()) continue;
        out += pad + "\t<key>";
        appendEscaped(out, kv.first);
        out += "</key>\n";
        if (!writeValue(kv.second, depth + 1, out, err)) return false;
    }
    out += pad + "</dict>\n";
    return true;
}

}  // namespace

void initLibrary() {
    // Concurrent first callers wait until the one initialisation has finished. parseWith calls
    // this itself, so readers need no setup of their own.
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

bool parse(const char* data, size_t size, Value& root, std::string* error) {
    ValueForm form;
    Value out;
    std::string err;
    // Cleared up front, so after a failure root is null and does not hold earlier contents. error
    // is left untouched on success.
    root = Value();
    if (!parseWith(data, size, form, out, err)) {
        if (error) *error = err;
        return false;
    }
    root = std::move(out);
    return true;
}

Ref* parseLegacy(const char* data, size_t size, std::string* error) {
    LegacyForm form;
    LegacyForm::Out out;
    std::string err;
    if (!parseWith(data, size, form, out, err)) {
        if (error) *error = err;
        return nullptr;
    }
    // The caller receives the owned reference and must release it. Without take, the destructor of
    // out would release the tree on return.
    return out.take();
}

bool write(const Value& root, std::string& out, std::string* error) {
    // Any failure leaves out empty, whether the root is refused or writing stops halfway.
    out.clear();
    if (root.getType() != Value::Type::MAP && root.getType() != Value::Type::VECTOR) {
        if (error) *error = "the root must be a map or a vector";
        return false;
    }
    std::string err;
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    if (!writeValue(root, 1, out, err)) {
        out.clear();
        if (error) *error = err;
        return false;
    }
    out += "</plist>\n";
    return true;
}

}  // namespace plist
}  // namespace engine
