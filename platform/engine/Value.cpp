/*
 * Holds a variant as a type tag plus a union, converts it between kinds, and stores maps as an
 * insertion-ordered vector with a hash index beside it. Strings, vectors and maps live on the heap
 * and belong to one value, so a copy goes through copyFrom, and a move or a release has to leave
 * the tag at NONE. Conversions from strings rest on the scanners in valuetext, which take a
 * leading number and ignore what follows it. In the map, a change to the entries must be matched
 * in the index, or lookups land on the wrong entry.
 */
#include "engine/Value.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace engine {

// ------------------------------------------------------------------------------------------------
// Number text

namespace valuetext {

namespace {

// Compares characters directly instead of calling isspace, so the result does not depend on the
// locale and a negative char is allowed.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// strtod reads the decimal point of the current locale; the text here always uses '.'.
locale_t cLocale() {
    // Created on the first call and kept for the life of the process; the initialisation of a
    // function-local static is thread-safe.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// Shortest round-trip digits; plain decimal notation for magnitudes in [1e-6, 1e21), exponent
// notation outside (as "1e+21").
template <class F>
std::string shortest(F v) {
    char buf[400];
    F a = v < 0 ? -v : v;
    std::to_chars_result r;
    // Zero needs its own test because it lies below 1e-6 and would otherwise take the other
    // branch. In this range 1e20 is written out as "100000000000000000000".
    if (a == 0 || (a >= F(1e-6) && a < F(1e21))) {
        r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    } else {
        r = std::to_chars(buf, buf + sizeof buf, v);
    }
    return std::string(buf, r.ptr);
}

}  // namespace

std::string fromDouble(double v) {
    // The words for NaN and the infinities do not read back: leadingDouble finds no digit in them
    // and returns false.
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return shortest(v);
}

std::string fromFloat(float v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    return shortest(v);
}

// Finds the end of the number by hand and gives only that slice to strtod_l. This keeps out forms
// that strtod accepts by itself: "0x10" reads as 0 with one character consumed, and "inf" fails.
// On failure neither `out` nor `consumed` is written.
bool leadingDouble(const std::string& text, double& out, size_t* consumed) {
    size_t i = 0, n = text.size();
    while (i < n && isSpace(text[i])) ++i;
    size_t start = i;
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = 0;
    while (i < n && isDigit(text[i])) ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) ++i, ++digits;
    }
    // The count covers both sides of the point, so ".5" and "5." are numbers while "." and "+" are
    // not.
    if (digits == 0) return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        // `j` looks ahead and `i` follows only once an exponent digit is found. "2em" therefore
        // reads as 2 with one character consumed, while "2e-3x" consumes four.
        size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-')) ++j;
        if (j < n && isDigit(text[j])) {
            while (j < n && isDigit(text[j])) ++j;
            i = j;
        }
    }
    std::string number = text.substr(start, i - start);
    out = strtod_l(number.c_str(), nullptr, cLocale());
    if (consumed) *consumed = i;
    return true;
}

bool leadingInt64(const std::string& text, int64_t& out, size_t* consumed) {
    size_t i = 0, n = text.size();
    while (i < n && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= n || !isDigit(text[i])) return false;
    // Accumulate as a negative number so that INT64_MIN is reachable; saturate on overflow.
    const int64_t min = std::numeric_limits<int64_t>::min();
    int64_t acc = 0;
    bool overflow = false;
    // The loop goes on after an overflow so that `consumed` covers the whole run of digits.
    for (; i < n && isDigit(text[i]); ++i) {
        int d = text[i] - '0';
        if (!overflow) {
            // Checks that acc * 10 - d stays at or above min without computing it; the division
            // truncates toward zero, which is the bound needed for negative numbers. With acc at
            // -922337203685477580, d = 8 passes and gives exactly INT64_MIN, while d = 9 makes the
            // bound -922337203685477579 and counts as overflow.
            if (acc < (min + d) / 10) {
                overflow = true;
            } else {
                acc = acc * 10 - d;
            }
        }
    }
    if (overflow) {
        out = negative ? min : std::numeric_limits<int64_t>::max();
    } else if (negative) {
        out = acc;
    } else {
        // "9223372036854775808" without a minus leaves acc at min, whose negation does not fit in
        // 64 bits.
        out = acc == min ? std::numeric_limits<int64_t>::max() : -acc;
    }
    if (consumed) *consumed = i;
    return true;
}

}  // namespace valuetext

namespace {

int64_t saturateToInt64(double d) {
    if (std::isnan(d)) return 0;
    // The bound is 2^63 because INT64_MAX has no exact double. The lower test is strict since
    // -2^63 itself fits; casting a value outside these bounds would be undefined.
    if (d >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (d < -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);
}

int saturateToInt(int64_t v) {
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

// Folds only the letters A to Z. Both texts must end together, so neither "fals" nor "falsey"
// matches "false".
bool equalsIgnoreCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Returned by reference from the const container getters when the value is of another kind, so
// they must outlive those calls.
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;

}  // namespace

// ------------------------------------------------------------------------------------------------
// Value

const Value Value::Null;

Value::Value(bool v) : _type(Type::BOOLEAN) {
    _u.b = v;
}
Value::Value(int v) : _type(Type::INTEGER) {
    _u.i = v;
}
Value::Value(unsigned v) : _type(Type::INTEGER) {
    _u.i = v;
}
Value::Value(long v) : _type(Type::INTEGER) {
    _u.i = v;
}
Value::Value(long long v) : _type(Type::INTEGER) {
    _u.i = v;
}
Value::Value(unsigned long v) : _type(Type::INTEGER) {
    _u.i = v > static_cast<unsigned long>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(v);
}
Value::Value(unsigned long long v) : _type(Type::INTEGER) {
    _u.i = v > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(v);
}
Value::Value(float v) : _type(Type::DOUBLE) {
    // Widening is exact, so the text form shows the digits of the double: 0.1f prints as
    // "0.10000000149011612".
    _u.d = v;
}
Value::Value(double v) : _type(Type::DOUBLE) {
    _u.d = v;
}
// Without this overload a string literal would select the bool constructor, because pointer to
// bool is a standard conversion and wins over the user-defined one to std::string.
Value::Value(const char* v) : _type(Type::STRING) {
    _u.s = new std::string(v ? v : "");
}
Value::Value(const std::string& v) : _type(Type::STRING) {
    _u.s = new std::string(v);
}
Value::Value(std::string&& v) : _type(Type::STRING) {
    _u.s = new std::string(std::move(v));
}
Value::Value(const ValueVector& v) : _type(Type::VECTOR) {
    _u.vec = new ValueVector(v);
}
Value::Value(ValueVector&& v) : _type(Type::VECTOR) {
    _u.vec = new ValueVector(std::move(v));
}
Value::Value(const ValueMap& v) : _type(Type::MAP) {
    _u.map = new ValueMap(v);
}
Value::Value(ValueMap&& v) : _type(Type::MAP) {
    _u.map = new ValueMap(std::move(v));
}

Value::Value(const Value& o) {
    copyFrom(o);
}

// Takes over the pointer and sets the source to NONE, so that its destructor does not free the
// same object. Being noexcept lets std::vector move values when it grows instead of copying them.
Value::Value(Value&& o) noexcept : _type(o._type), _u(o._u) {
    o._type = Type::NONE;
    o._u.i = 0;
}

Value& Value::operator=(const Value& o) {
    if (this != &o) {
        // The copy is made before anything is freed. A failed allocation leaves this value
        // untouched, and `o` may be an element of the container this value holds.
        Value copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Value& Value::operator=(Value&& o) noexcept {
    // Without this test a self-move would free the contents and end as null.
    if (this != &o) {
        reset();
        _type = o._type;
        _u = o._u;
        o._type = Type::NONE;
        o._u.i = 0;
    }
    return *this;
}

Value::~Value() {
    reset();
}

void Value::clear() {
    reset();
}

// Deleting a container runs the destructors of its values, so a nested tree is freed recursively.
// Setting the tag back to NONE makes a second call harmless.
void Value::reset() {
    switch (_type) {
        case Type::STRING:
            delete _u.s;
            break;
        case Type::VECTOR:
            delete _u.vec;
            break;
        case Type::MAP:
            delete _u.map;
            break;
        default:
            break;
    }
    _type = Type::NONE;
    _u.i = 0;
}

// Overwrites the tag and the union without freeing, so it may only run on a value that owns
// nothing yet, as in the copy constructor. Nested values come back here through the copy
// constructors of the containers.
void Value::copyFrom(const Value& o) {
    _type = o._type;
    switch (o._type) {
        case Type::STRING:
            _u.s = new std::string(*o._u.s);
            break;
        case Type::VECTOR:
            _u.vec = new ValueVector(*o._u.vec);
            break;
        case Type::MAP:
            _u.map = new ValueMap(*o._u.map);
            break;
        default:
            _u = o._u;
            break;
    }
}

// A string is compared as text, not read as a number: "0" is false, but "0.0" and "00" are true.
// NaN differs from zero and so is true.
bool Value::asBool() const {
    switch (_type) {
        case Type::BOOLEAN:
            return _u.b;
        case Type::INTEGER:
            return _u.i != 0;
        case Type::DOUBLE:
            return _u.d != 0.0;
        case Type::STRING: {
            const std::string& s = *_u.s;
            return !(s.empty() || s == "0" || equalsIgnoreCase(s, "false"));
        }
        default:
            return false;
    }
}

int64_t Value::asInt64() const {
    switch (_type) {
        case Type::BOOLEAN:
            return _u.b ? 1 : 0;
        case Type::INTEGER:
            return _u.i;
        case Type::DOUBLE:
            return saturateToInt64(_u.d);
        // The scan stops at the first character that is not a digit, so "3.9" gives 3 and "1e3"
        // gives 1, where asDouble gives 3.9 and 1000.
        case Type::STRING: {
            int64_t v = 0;
            return valuetext::leadingInt64(*_u.s, v) ? v : 0;
        }
        default:
            return 0;
    }
}

// Doubles are tested against the next whole number outside the int range, because the cast
// truncates: 2147483647.5 and -2147483648.5 still convert to the limits themselves. Other kinds go
// through asInt64 and are then clamped.
int Value::asInt() const {
    if (_type == Type::DOUBLE) {
        double d = _u.d;
        if (std::isnan(d)) return 0;
        if (d >= 2147483648.0) return std::numeric_limits<int>::max();
        if (d <= -2147483649.0) return std::numeric_limits<int>::min();
        return static_cast<int>(d);
    }
    return saturateToInt(asInt64());
}

double Value::asDouble() const {
    switch (_type) {
        case Type::BOOLEAN:
            return _u.b ? 1.0 : 0.0;
        case Type::INTEGER:
            return static_cast<double>(_u.i);
        case Type::DOUBLE:
            return _u.d;
        case Type::STRING: {
            double v = 0;
            return valuetext::leadingDouble(*_u.s, v) ? v : 0.0;
        }
        default:
            return 0.0;
    }
}

float Value::asFloat() const {
    return static_cast<float>(asDouble());
}

std::string Value::asString() const {
    switch (_type) {
        case Type::BOOLEAN:
            return _u.b ? "true" : "false";
        case Type::INTEGER:
            return std::to_string(_u.i);
        case Type::DOUBLE:
            return valuetext::fromDouble(_u.d);
        case Type::STRING:
            return *_u.s;
        default:
            return std::string();
    }
}

const ValueVector& Value::asValueVector() const {
    return _type == Type::VECTOR ? *_u.vec : kEmptyVector;
}

ValueVector& Value::asValueVector() {
    if (_type == Type::VECTOR) return *_u.vec;
    // One scratch container per thread serves all values of another kind. Each such call empties
    // it, so what a caller wrote there is lost, and earlier references point to the same object.
    static thread_local ValueVector scratch;
    scratch.clear();
    return scratch;
}

const ValueMap& Value::asValueMap() const {
    return _type == Type::MAP ? *_u.map : kEmptyMap;
}

ValueMap& Value::asValueMap() {
    if (_type == Type::MAP) return *_u.map;
    static thread_local ValueMap scratch;
    scratch.clear();
    return scratch;
}

bool Value::operator==(const Value& o) const {
    if (_type != o._type) return false;
    switch (_type) {
        case Type::NONE:
            return true;
        case Type::BOOLEAN:
            return _u.b == o._u.b;
        case Type::INTEGER:
            return _u.i == o._u.i;
        case Type::DOUBLE:
            // NaN is unequal to itself in plain comparison; the extra test lets a value that holds
            // NaN equal its own copy.
            return _u.d == o._u.d || (std::isnan(_u.d) && std::isnan(o._u.d));
        case Type::STRING:
            return *_u.s == *o._u.s;
        case Type::VECTOR:
            return *_u.vec == *o._u.vec;
        case Type::MAP:
            return *_u.map == *o._u.map;
    }
    return false;
}

namespace {

// The caller has already written the indentation of the opening line, so `pad` is used only for
// the closing bracket and, with two more spaces, for the entries. A vector holding 1 at depth 0
// gives "[", then "  1", then "]". Quotes inside strings are not escaped.
void describe(const Value& v, int indent, std::string& out) {
    std::string pad(static_cast<size_t>(indent) * 2, ' ');
    switch (v.getType()) {
        case Value::Type::NONE:
            out += "null";
            break;
        case Value::Type::STRING:
            out += '"' + v.asString() + '"';
            break;
        case Value::Type::VECTOR: {
            out += "[\n";
            for (const Value& e : v.asValueVector()) {
                out += pad + "  ";
                describe(e, indent + 1, out);
                out += "\n";
            }
            out += pad + "]";
            break;
        }
        case Value::Type::MAP: {
            out += "{\n";
            for (const auto& kv : v.asValueMap()) {
                out += pad + "  \"" + kv.first + "\": ";
                describe(kv.second, indent + 1, out);
                out += "\n";
            }
            out += pad + "}";
            break;
        }
        default:
            out += v.asString();
            break;
    }
}

}  // namespace

std::string Value::getDescription() const {
    std::string out;
    describe(*this, 0, out);
    return out;
}

// ------------------------------------------------------------------------------------------------
// ValueMap

ValueMap::ValueMap(std::initializer_list<value_type> items) {
    // With a repeated key the last value wins at the first position: a=1, b=2, a=3 iterates as
    // a=3, b=2.
    for (const auto& item : items) set(item.first, item.second);
}

void ValueMap::clear() {
    _items.clear();
    _index.clear();
}

// The index maps a key to its position in `_items`, so the size before the append is the position
// of the new entry. The returned reference must not be kept across a later insertion or erase,
// which can move the entries.
Value& ValueMap::operator[](const std::string& key) {
    auto it = _index.find(key);
    if (it != _index.end()) return _items[it->second].second;
    _index.emplace(key, _items.size());
    _items.emplace_back(key, Value());
    return _items.back().second;
}

Value& ValueMap::at(const std::string& key) {
    auto it = _index.find(key);
    if (it == _index.end()) throw std::out_of_range("ValueMap::at: no key '" + key + "'");
    return _items[it->second].second;
}

const Value& ValueMap::at(const std::string& key) const {
    auto it = _index.find(key);
    if (it == _index.end()) throw std::out_of_range("ValueMap::at: no key '" + key + "'");
    return _items[it->second].second;
}

// The iterator gives write access to the whole pair. Change only the value through it: an altered
// key would no longer match the index.
ValueMap::iterator ValueMap::find(const std::string& key) {
    auto it = _index.find(key);
    return it == _index.end() ? _items.end() : _items.begin() + static_cast<std::ptrdiff_t>(it->second);
}

ValueMap::const_iterator ValueMap::find(const std::string& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? _items.end() : _items.begin() + static_cast<std::ptrdiff_t>(it->second);
}

std::pair<ValueMap::iterator, bool> ValueMap::insert(const value_type& item) {
    return emplace(item.first, item.second);
}

// When the key is present the given value is dropped and the iterator points to the old entry.
std::pair<ValueMap::iterator, bool> ValueMap::emplace(const std::string& key, Value value) {
    auto it = _index.find(key);
    if (it != _index.end()) return {_items.begin() + static_cast<std::ptrdiff_t>(it->second), false};
    _index.emplace(key, _items.size());
    _items.emplace_back(key, std::move(value));
    return {_items.end() - 1, true};
}

// Taking the value by copy matters when it comes from this same map: set("b", m.at("a")) has its
// own copy before the append can move the entries.
void ValueMap::set(const std::string& key, Value value) {
    auto it = _index.find(key);
    if (it != _index.end()) {
        _items[it->second].second = std::move(value);
        return;
    }
    _index.emplace(key, _items.size());
    _items.emplace_back(key, std::move(value));
}

size_t ValueMap::erase(const std::string& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return 0;
    // The position is read first because erasing `it` invalidates it. Removing b from a, b, c then
    // shifts c from 2 to 1, which reindexFrom records.
    size_t pos = it->second;
    _index.erase(it);
    _items.erase(_items.begin() + static_cast<std::ptrdiff_t>(pos));
    reindexFrom(pos);
    return 1;
}

// `pos` must point to an entry, not to end(). Its offset and key are used before the vector erase
// invalidates it; the result is the following entry, so a loop can go on from there.
ValueMap::iterator ValueMap::erase(const_iterator pos) {
    size_t at = static_cast<size_t>(pos - _items.cbegin());
    _index.erase(pos->first);
    auto next = _items.erase(pos);
    reindexFrom(at);
    return next;
}

// Entries before `first` have not moved and keep their index. The cost grows with the number of
// entries behind the erased one.
void ValueMap::reindexFrom(size_t first) {
    for (size_t i = first; i < _items.size(); ++i) _index[_items[i].first] = i;
}

std::vector<std::string> ValueMap::keys() const {
    std::vector<std::string> out;
    out.reserve(_items.size());
    for (const auto& kv : _items) out.push_back(kv.first);
    return out;
}

// Looks up with find, so a missing key is not added as operator[] would do. The reference points
// into the map and is valid only while that entry stays in place.
const Value& valueFor(const ValueMap& map, const std::string& key) {
    auto it = map.find(key);
    return it == map.end() ? Value::Null : it->second;
}

}  // namespace engine
