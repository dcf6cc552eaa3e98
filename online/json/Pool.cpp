/*
 * Builds JSON values in the pool's arena, ends their lifetimes, and passes parsing and writing on
 * to the parser and writer. Strings and objects are recorded in a chain of chunks as they are
 * made, and the destructor walks that chain. Values freed early go into a set, which keeps the
 * walk from destroying them twice.
 */
#include "json/Pool.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "json/Marshaller.h"
#include "json/Unmarshaller.h"

namespace json {

Pool::~Pool() {
    // The chunks lie in the arena, which as a member is destroyed only after this body, so they
    // stay readable throughout the walk.
    for (Owned* chunk = _owned; chunk != nullptr; chunk = chunk->previous) {
        const std::uintptr_t* entries = chunk->entries();
        for (std::uint32_t i = 0; i < chunk->count; ++i) {
            auto* value = reinterpret_cast<Value*>(entries[i] & ~std::uintptr_t{1});
            if (!_freed.empty() && _freed.count(value) != 0) continue;
            // Both classes are final: the calls need no virtual dispatch.
            if ((entries[i] & 1) != 0) {
                static_cast<json::Struct*>(value)->~Struct();
            } else {
                static_cast<json::String*>(value)->~String();
            }
        }
    }
}

void Pool::addOwned() {
    // A small first chunk, as most pools hold few texts and objects; then larger ones.
    std::uint32_t capacity = _owned == nullptr ? 30 : std::min<std::uint32_t>(2 * _owned->capacity + 2, 510);
    auto* chunk = static_cast<Owned*>(
        _arena.allocate(sizeof(Owned) + capacity * sizeof(std::uintptr_t), alignof(Owned)));
    chunk->previous = _owned;
    chunk->count = 0;
    chunk->capacity = capacity;
    _owned = chunk;
}

json::String& Pool::String(const char* text) { return make<json::String>(text, std::strlen(text)); }
json::String& Pool::String(const char* text, std::size_t length) {
    return make<json::String>(text, length);
}
json::String& Pool::String(const std::string& text) {
    return make<json::String>(text.data(), text.size());
}
json::String& Pool::String(std::string&& text) { return make<json::String>(std::move(text)); }

void Pool::free(const Value& value) {
    if (!_arena.owns(&value) || _freed.count(&value) != 0) return;
    // Recorded before it is destroyed: if the insert throws, the value is still intact and the
    // pool's destructor handles it.
    _freed.insert(&value);
    const_cast<Value&>(value).~Value();
}

json::Struct& Pool::unmarshall(std::istream& in) {
    Unmarshaller parser(in);
    return parser.unmarshall(*this);
}

json::Struct& Pool::unmarshall(const std::string& text) {
    // Made before parsing starts, so after a syntax error the partly filled object stays in the
    // pool.
    json::Struct& object = Struct();
    detail::unmarshall(text.data(), text.data() + text.size(), *this, object);
    return object;
}

void Pool::marshall(std::ostream& out, const Value& value) const {
    Marshaller writer(out);
    writer.marshall(value);
}

std::string Pool::marshall(const Value& value) const {
    std::string text;
    detail::marshall(value, text);
    return text;
}

}  // namespace json
