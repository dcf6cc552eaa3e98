#include "json/Pool.h"

#include <cstring>
#include <sstream>

#include "json/Marshaller.h"
#include "json/Unmarshaller.h"

namespace json {

Pool::~Pool() {
    for (Owned* chunk = _owned; chunk != nullptr; chunk = chunk->previous) {
        for (std::size_t i = 0; i < chunk->count; ++i) {
            Value* value = chunk->values[i];
            if (_freed.empty() || _freed.count(value) == 0) value->~Value();
        }
    }
}

void Pool::addOwned() {
    auto* chunk = static_cast<Owned*>(_arena.allocate(sizeof(Owned), alignof(Owned)));
    chunk->previous = _owned;
    chunk->count = 0;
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
    _freed.insert(&value);
    const_cast<Value&>(value).~Value();
}

json::Struct& Pool::unmarshall(std::istream& in) {
    Unmarshaller parser(in);
    return parser.unmarshall(*this);
}

json::Struct& Pool::unmarshall(const std::string& text) {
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
