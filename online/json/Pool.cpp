#include "json/Pool.h"

#include <cstring>
#include <new>
#include <sstream>
#include <type_traits>

#include "json/Marshaller.h"
#include "json/Unmarshaller.h"

namespace json {

Pool::~Pool() {
    for (Value* value : _owned) {
        if (_freed.empty() || _freed.count(value) == 0) value->~Value();
    }
}

template <class T, class... Args>
T& Pool::make(Args&&... args) {
    void* memory = _arena.allocate(sizeof(T), alignof(T));
    // Only texts and objects (whose keys are texts) hold memory outside the arena; the other
    // kinds need no destructor run.
    constexpr bool needsDestructor = std::is_same_v<T, json::String> || std::is_same_v<T, json::Struct>;
    // Room first, so that recording the value cannot fail once it is built.
    if constexpr (needsDestructor) {
        if (_owned.size() == _owned.capacity()) _owned.reserve(_owned.capacity() * 2 + 64);
    }
    T* value = new (memory) T(std::forward<Args>(args)...);
    if constexpr (needsDestructor) _owned.push_back(value);
    return *value;
}

json::Bool& Pool::Bool(bool value) { return make<json::Bool>(value); }
json::Int& Pool::Int(std::int64_t value) { return make<json::Int>(value); }
json::Double& Pool::Double(double value) { return make<json::Double>(value); }
json::String& Pool::String(const char* text) { return make<json::String>(text, std::strlen(text)); }
json::String& Pool::String(const char* text, std::size_t length) {
    return make<json::String>(text, length);
}
json::String& Pool::String(const std::string& text) {
    return make<json::String>(text.data(), text.size());
}
json::String& Pool::String(std::string&& text) { return make<json::String>(std::move(text)); }
json::Array& Pool::Array() { return make<json::Array>(*this, _arena); }
json::Struct& Pool::Struct() { return make<json::Struct>(*this, _arena); }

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
