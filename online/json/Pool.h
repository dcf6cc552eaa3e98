#pragma once
// json::Pool: makes and owns every JSON value (except the shared null).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <new>
#include <string>
#include <type_traits>
#include <unordered_set>

#include "json/Value.h"

namespace json {

class Pool {
public:
    Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;
    // Deletes every value the pool made, at once; references to them become invalid.
    ~Pool();

    // The shared null instance (owned by no pool).
    static json::Null& Null() { return json::Null::instance(); }

    // Each of these makes a new value owned by the pool and returns it. Array and Struct
    // start empty and remember the pool. They throw std::bad_alloc when memory runs out.
    json::Bool& Bool(bool value) { return make<json::Bool>(value); }
    json::Int& Int(std::int64_t value) { return make<json::Int>(value); }
    json::Double& Double(double value) { return make<json::Double>(value); }
    json::String& String(const char* text);
    json::String& String(const char* text, std::size_t length);
    json::String& String(const std::string& text);
    json::String& String(std::string&& text);
    json::Array& Array() { return make<json::Array>(*this, _arena); }
    json::Struct& Struct() { return make<json::Struct>(*this, _arena); }

    // Deletes one value this pool made (not the values its containers refer to). A value made
    // by another pool, the shared null, or one already freed is left alone.
    void free(const Value& value);

    // Parses one JSON document (top level an object) from the rest of `in` into a new object of
    // this pool. Throws json::error (syntax errors with line and column), json::key_error for a
    // repeated key; the values made before the error stay in the pool.
    json::Struct& unmarshall(std::istream& in);
    json::Struct& unmarshall(const std::string& text);

    // Writes `value` as compact JSON text. Throws json::error "Invalid UTF-8 data" for a text
    // that is not UTF-8, and for nesting deeper than json::maxDepth.
    void marshall(std::ostream& out, const Value& value) const;
    std::string marshall(const Value& value) const;

private:
    // Makes a T in the arena; texts and objects (whose keys are texts) hold memory outside it
    // and are recorded so that their destructors run, the other kinds need none.
    template <class T, class... Args>
    T& make(Args&&... args) {
        void* memory = _arena.allocate(sizeof(T), alignof(T));
        constexpr bool isString = std::is_same_v<T, json::String>;
        constexpr bool isStruct = std::is_same_v<T, json::Struct>;
        // Room first, so that recording the value cannot fail once it is built.
        if constexpr (isString || isStruct) {
            if (_owned == nullptr || _owned->count == _owned->capacity) addOwned();
        }
        T* value = new (memory) T(std::forward<Args>(args)...);
        if constexpr (isString || isStruct) {
            _owned->entries()[_owned->count++] = reinterpret_cast<std::uintptr_t>(value) | (isStruct ? 1 : 0);
        }
        return *value;
    }

    // Values whose destructor must run when the pool goes, in chunks kept in the arena: each
    // entry is the value's address, its lowest bit set for a Struct (clear for a String).
    struct Owned {
        Owned* previous;
        std::uint32_t count;
        std::uint32_t capacity;
        std::uintptr_t* entries() { return reinterpret_cast<std::uintptr_t*>(this + 1); }
    };
    static_assert(alignof(json::String) > 1 && alignof(json::Struct) > 1, "a free lowest bit");
    void addOwned();

    detail::Arena _arena;
    Owned* _owned = nullptr;  // the newest chunk
    std::unordered_set<const Value*> _freed;
};

}  // namespace json
