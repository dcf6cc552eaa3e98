#pragma once
// Value: a small variant for configuration data (null, bool, 64-bit integer, double, string, vector,
// map), with the engine's conversion rules between kinds. ValueMap keeps insertion order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

class Value;
class ValueMap;
using ValueVector = std::vector<Value>;

class Value {
  public:
    enum class Type { NONE, BOOLEAN, INTEGER, DOUBLE, STRING, VECTOR, MAP };

    // The null value (what a lookup of a missing key gives).
    static const Value Null;

    Value() = default;
    Value(bool v);
    Value(int v);
    Value(unsigned v);
    Value(long v);
    Value(long long v);
    Value(unsigned long v);       // kept as the nearest 64-bit signed value (saturated)
    Value(unsigned long long v);  // idem
    Value(float v);               // kept as a double
    Value(double v);
    Value(const char* v);  // null pointer gives an empty string
    Value(const std::string& v);
    Value(std::string&& v);
    Value(const ValueVector& v);
    Value(ValueVector&& v);
    Value(const ValueMap& v);
    Value(ValueMap&& v);

    Value(const Value& o);
    Value(Value&& o) noexcept;
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value();

    Type getType() const { return _type; }
    bool isNull() const { return _type == Type::NONE; }
    // True for INTEGER and DOUBLE.
    bool isNumber() const { return _type == Type::INTEGER || _type == Type::DOUBLE; }

    // Conversions (never fail):
    // - asBool: a string is false for "", "0" and "false" (any case), true otherwise; a number is
    //   true when non-zero; null false; a vector or map false.
    // - asInt / asInt64 / asFloat / asDouble: a string gives its leading number (none gives 0; asInt and
    //   asInt64 read a leading integer); a bool 1/0; a double is truncated toward zero and saturated to
    //   the result range (NaN gives 0); a 64-bit integer is saturated to 32 bits by asInt.
    // - asString: a number is its shortest round-trip decimal text, a bool "true"/"false", null "",
    //   a vector or map "".
    bool asBool() const;
    int asInt() const;
    int64_t asInt64() const;
    float asFloat() const;
    double asDouble() const;
    std::string asString() const;

    // The held container, or an empty one when the value is of another kind. The non-const forms
    // give a modifiable container only when the value holds one (otherwise a fresh empty container
    // that is not part of the value).
    const ValueVector& asValueVector() const;
    ValueVector& asValueVector();
    const ValueMap& asValueMap() const;
    ValueMap& asValueMap();

    // Deep equality: same kind and same contents (an INTEGER 1 differs from a DOUBLE 1.0).
    bool operator==(const Value& o) const;
    bool operator!=(const Value& o) const { return !(*this == o); }

    // A readable multi-line dump for logs and tests.
    std::string getDescription() const;

    void clear();

  private:
    void reset();
    void copyFrom(const Value& o);

    Type _type = Type::NONE;
    union {
        bool b;
        int64_t i;
        double d;
        std::string* s;
        ValueVector* vec;
        ValueMap* map;
    } _u{};
};

// A string-keyed map that iterates in insertion order. Assigning to an existing key keeps its
// position; erasing keeps the order of the others. Not thread-safe (a plain value type).
class ValueMap {
  public:
    using value_type = std::pair<std::string, Value>;
    using iterator = std::vector<value_type>::iterator;
    using const_iterator = std::vector<value_type>::const_iterator;

    ValueMap() = default;
    ValueMap(std::initializer_list<value_type> items);
    ValueMap(const ValueMap&) = default;
    ValueMap(ValueMap&&) noexcept = default;
    ValueMap& operator=(const ValueMap&) = default;
    ValueMap& operator=(ValueMap&&) noexcept = default;

    size_t size() const { return _items.size(); }
    bool empty() const { return _items.empty(); }
    void clear();

    // Inserts a null value at the end when the key is absent.
    Value& operator[](const std::string& key);
    // Throws std::out_of_range when the key is absent.
    Value& at(const std::string& key);
    const Value& at(const std::string& key) const;
    size_t count(const std::string& key) const { return _index.count(key); }
    bool contains(const std::string& key) const { return count(key) != 0; }
    iterator find(const std::string& key);
    const_iterator find(const std::string& key) const;

    // Inserts at the end when absent; when present leaves the old value. Returns (position, inserted).
    std::pair<iterator, bool> insert(const value_type& item);
    std::pair<iterator, bool> emplace(const std::string& key, Value value);
    // Sets the value: replaces in place when present, appends otherwise.
    void set(const std::string& key, Value value);
    // Returns the number of entries removed (0 or 1).
    size_t erase(const std::string& key);
    iterator erase(const_iterator pos);

    // Keys in iteration order.
    std::vector<std::string> keys() const;

    iterator begin() { return _items.begin(); }
    iterator end() { return _items.end(); }
    const_iterator begin() const { return _items.begin(); }
    const_iterator end() const { return _items.end(); }

    // Same keys in the same order with equal values.
    bool operator==(const ValueMap& o) const { return _items == o._items; }
    bool operator!=(const ValueMap& o) const { return !(*this == o); }

  private:
    void reindexFrom(size_t first);
    std::vector<value_type> _items;
    std::unordered_map<std::string, size_t> _index;
};

// The value under `key`, or Value::Null when the key is absent.
const Value& valueFor(const ValueMap& map, const std::string& key);

// Number formatting shared by the value types and the settings store.
namespace valuetext {
// Shortest decimal text that reads back as exactly `v` ("nan", "inf", "-inf" for those).
std::string fromDouble(double v);
// Shortest decimal text (at most 9 significant digits) that reads back as exactly `v` as a float.
std::string fromFloat(float v);
// Reads the leading decimal number of `text` (leading white space skipped; digits, '.', exponent).
// Returns false when there is none. `consumed` (when given) receives the number of characters read.
bool leadingDouble(const std::string& text, double& out, size_t* consumed = nullptr);
// Reads the leading decimal integer of `text` (white space and sign allowed), saturated to 64 bits.
bool leadingInt64(const std::string& text, int64_t& out, size_t* consumed = nullptr);
}  // namespace valuetext

}  // namespace engine
