#pragma once
// JSON values: seven kinds derived from json::Value, all made and owned by a json::Pool.
//
// Containers (Array, Struct) hold non-owning pointers to values, normally of their own pool, so
// one value may appear in several containers. The one json::Null instance is shared by every pool.
// A pool and its values belong to one thread at a time; nothing here locks.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace json {

class Pool;

// Deepest nesting of arrays and objects that the parser accepts and the writer writes; deeper
// documents fail with a json::error rather than exhausting the stack.
constexpr std::size_t maxDepth = 256;

// Base of the library's errors other than casts; parser and writer failures are of this class.
class error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An array index at or beyond the element count: "Index out of range".
class index_error : public error {
public:
    index_error();
};

// A missing member ("Key doesn't exist") or a repeated one ("Key already exists").
class key_error : public error {
public:
    using error::error;
};

// A value of another kind than asked for: "Invalid cast from <found> to <requested>".
class bad_cast : public std::runtime_error {
public:
    bad_cast(const std::string& found, const std::string& requested);
};

// A kind of bad_cast for null values; nothing in the library throws it.
class null_error : public bad_cast {
public:
    using bad_cast::bad_cast;
};

namespace detail {

// Bump allocator behind a pool: memory comes from growing blocks and is given back only when
// the arena is destroyed. Not thread-safe.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    // Memory for `size` bytes aligned to `align` (a power of two, at most alignof(max_align_t)).
    // Throws std::bad_alloc when the system has none.
    void* allocate(std::size_t size, std::size_t align) {
        std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(_next) + (align - 1)) & ~(align - 1);
        if (_next != nullptr && at + size <= reinterpret_cast<std::uintptr_t>(_end)) {
            _next = reinterpret_cast<char*>(at + size);
            return reinterpret_cast<void*>(at);
        }
        return allocateSlow(size, align);
    }
    // Whether `p` points into memory this arena handed out.
    bool owns(const void* p) const;

    // The header of each block of memory.
    struct Block;

private:
    void* allocateSlow(std::size_t size, std::size_t align);

    char* _next = nullptr;
    char* _end = nullptr;
    Block* _blocks = nullptr;
    std::size_t _nextBlockSize = 2048;
};

// Standard allocator over an Arena. `deallocate` does nothing: memory returns with the arena.
template <class T>
class ArenaAllocator {
public:
    using value_type = T;
    explicit ArenaAllocator(Arena& arena) noexcept : _arena(&arena) {}
    template <class U>
    ArenaAllocator(const ArenaAllocator<U>& other) noexcept : _arena(other.arena()) {}

    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(_arena->allocate(n * sizeof(T), alignof(T)));
    }
    void deallocate(T*, std::size_t) noexcept {}
    Arena* arena() const noexcept { return _arena; }

    template <class U>
    bool operator==(const ArenaAllocator<U>& other) const noexcept { return _arena == other.arena(); }
    template <class U>
    bool operator!=(const ArenaAllocator<U>& other) const noexcept { return _arena != other.arena(); }

private:
    Arena* _arena;
};

}  // namespace detail

// Abstract base of every JSON value. The conversions test the kind (see json::cast) and throw
// json::bad_cast for a value of another kind.
class Value {
public:
    // The kind numbers returned by `type`.
    enum Type : int {
        ArrayType = 0,
        BoolType = 1,
        DoubleType = 2,
        IntType = 3,
        NullType = 4,
        StringType = 5,
        StructType = 6,
    };

    Value(const Value&) = delete;
    Value& operator=(const Value&) = delete;
    virtual ~Value() = default;

    // The kind number (Type).
    virtual int type() const = 0;
    // True only for json::Null.
    virtual bool isNull() const { return false; }

    // The kind's name for messages: "Array", "Bool", "Double", "Int", "Null", "String",
    // "Struct", or "Value" for any other number.
    static const char* typeName(int type);
    const char* typeName() const { return typeName(type()); }

    // Element `index` of an array; bad_cast naming "Array" for another kind, index_error
    // beyond the count.
    Value& get_(std::size_t index) const;
    // Member `key` of an object; bad_cast naming "Struct" for another kind, key_error when
    // missing.
    Value& get_(const std::string& key) const;
    // Member `key` of an object, or nullptr when missing; bad_cast for another kind.
    Value* get(const std::string& key) const;

    // As json::cast::Bool.
    operator bool() const;
    // The text of a json::String; bad_cast naming "String" for another kind.
    operator const std::string&() const;
    // As json::cast::Int; bad_cast naming the target type when the number does not fit it.
    operator int() const;
    operator unsigned int() const;
    operator std::int64_t() const;
    operator std::uint64_t() const;
    // As json::cast::Double.
    operator double() const;

protected:
    Value() = default;
};

// A JSON array: an ordered list of pointers to values, with the pool it belongs to.
using ArrayList = std::vector<Value*, detail::ArenaAllocator<Value*>>;

class Array final : public Value, public ArrayList {
public:
    int type() const override { return ArrayType; }
    Pool& pool() const { return *_pool; }

    // Element `index`; index_error "Index out of range" at or beyond the count.
    Value& operator[](std::size_t index) const;
    // Appends a reference to `value` (not owned by the array).
    void push_back_(Value& value) { push_back(&value); }

private:
    friend class Pool;
    explicit Array(Pool& pool, detail::Arena& arena) : ArrayList(detail::ArenaAllocator<Value*>(arena)), _pool(&pool) {}
    Pool* _pool;
};

class Bool final : public Value {
public:
    int type() const override { return BoolType; }
    bool value() const { return _value; }
    operator bool() const { return _value; }

private:
    friend class Pool;
    explicit Bool(bool value) : _value(value) {}
    bool _value;
};

class Double final : public Value {
public:
    int type() const override { return DoubleType; }
    double value() const { return _value; }
    operator double() const { return _value; }

private:
    friend class Pool;
    explicit Double(double value) : _value(value) {}
    double _value;
};

// A whole number of 64 bits.
class Int final : public Value {
public:
    int type() const override { return IntType; }
    std::int64_t value() const { return _value; }
    operator std::int64_t() const { return _value; }
    operator double() const { return static_cast<double>(_value); }

private:
    friend class Pool;
    explicit Int(std::int64_t value) : _value(value) {}
    std::int64_t _value;
};

// The null value; one process-wide instance (json::Pool::Null), owned by no pool.
class Null final : public Value {
public:
    int type() const override { return NullType; }
    bool isNull() const override { return true; }
    // The shared instance, made on first use (safe against concurrent first use).
    static Null& instance();

private:
    Null() = default;
};

// A text value: a byte string, UTF-8 by convention.
class String final : public Value, public std::string {
public:
    int type() const override { return StringType; }

private:
    friend class Pool;
    explicit String(std::string&& text) : std::string(std::move(text)) {}
    String(const char* text, std::size_t length) : std::string(text, length) {}
};

// Byte-wise order of keys (bytes compared as unsigned, a prefix first), the order of std::string's
// own comparison; transparent, so that lookups by text need no std::string.
struct KeyLess {
    using is_transparent = void;
#if defined(__GNUC__)
    __attribute__((always_inline))
#endif
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        std::size_t n = a.size() < b.size() ? a.size() : b.size();
        std::size_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        // Eight bytes at a time; byte-swapped, the first differing byte decides.
        for (; i + 8 <= n; i += 8) {
            std::uint64_t x;
            std::uint64_t y;
            std::memcpy(&x, a.data() + i, 8);
            std::memcpy(&y, b.data() + i, 8);
            if (x != y) return __builtin_bswap64(x) < __builtin_bswap64(y);
        }
#endif
        for (; i < n; ++i) {
            if (a[i] != b[i]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
        }
        return a.size() < b.size();
    }
};

// A JSON object: members ordered by byte-wise comparison of their keys, keys unique; values
// are references, not owned by the object.
using StructMap = std::map<std::string, Value*, KeyLess,
                           detail::ArenaAllocator<std::pair<const std::string, Value*>>>;

class Struct final : public Value, public StructMap {
public:
    int type() const override { return StructType; }
    Pool& pool() const { return *_pool; }

    // Member `key`; key_error "Key doesn't exist" when missing.
    Value& operator[](const std::string& key) const;
    Value& operator[](const char* key) const;
    // Member `key`, or nullptr when missing.
    Value* get(const std::string& key) const;
    bool hasKey(const std::string& key) const { return find(key) != end(); }

    // Adds member `key`; a key already present throws key_error "Key already exists" and
    // changes nothing.
    void append_(const std::string& key, Value& value);
    void append_(std::string&& key, Value& value);
    // Adds every member of `other` whose key is not yet present, with the same value reference.
    Struct& operator+=(const Struct& other);

private:
    friend class Pool;
    explicit Struct(Pool& pool, detail::Arena& arena)
        : StructMap(detail::ArenaAllocator<StructMap::value_type>(arena)), _pool(&pool) {}
    Pool* _pool;
};

}  // namespace json
