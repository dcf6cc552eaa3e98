/*
 * Implements the reference-counted strings, numbers and containers. Factories return autoreleased
 * objects, except the thread-safe dictionary loader, which leaves its one reference with the
 * caller. Dictionary keeps its entries in a vector for order and a map from key to vector position
 * for lookup, so whatever adds, removes or moves an entry has to update both. Objects are released
 * only after those two agree again.
 */
#include "engine/LegacyObjects.h"

#include <cstdio>
#include <cstring>

#include "engine/FileUtils.h"
#include "engine/Log.h"
#include "engine/PropertyList.h"
#include "engine/Value.h"

namespace engine {

// ------------------------------------------------------------------------------------------------
// String

String* String::create(const std::string& text) {
    auto* s = new String(text);
    s->autorelease();
    return s;
}

String* String::createWithFormat(const char* format, ...) {
    std::string text;
    if (format) {
        va_list args;
        va_start(args, format);
        // A va_list can be walked only once, so the measuring pass uses a copy and leaves args for
        // the writing pass.
        va_list copy;
        va_copy(copy, args);
        int n = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n > 0) {
            // vsnprintf also writes a terminator, so the buffer is one byte longer and is cut back
            // afterwards: "abc" needs 4, then 3. A zero or negative n leaves the text empty.
            text.resize(static_cast<size_t>(n) + 1);
            std::vsnprintf(&text[0], text.size(), format, args);
            text.resize(static_cast<size_t>(n));
        }
        va_end(args);
    }
    return create(text);
}

String* String::createWithData(const unsigned char* data, size_t length) {
    return create(data ? std::string(reinterpret_cast<const char*>(data), length) : std::string());
}

int String::intValue() const {
    return Value(_string).asInt();
}

unsigned String::uintValue() const {
    // Reading through 64 bits keeps values above the int range, and the result is then clamped: -5
    // becomes 0 and 5000000000 becomes 4294967295.
    int64_t v = Value(_string).asInt64();
    if (v < 0) return 0;
    if (v > 0xFFFFFFFFll) return 0xFFFFFFFFu;
    return static_cast<unsigned>(v);
}

float String::floatValue() const {
    return Value(_string).asFloat();
}
double String::doubleValue() const {
    return Value(_string).asDouble();
}
bool String::boolValue() const {
    return Value(_string).asBool();
}

int String::compare(const char* text) const {
    // strcmp stops at the first NUL byte, while isEqual compares the whole text. Two strings that
    // differ only after a NUL are therefore 0 here but not equal there.
    return std::strcmp(_string.c_str(), text ? text : "");
}

bool String::isEqual(const Ref* other) const {
    // The cast gives null both for a null pointer and for another kind of object, so either
    // compares as unequal.
    auto* s = dynamic_cast<const String*>(other);
    return s && s->_string == _string;
}

// ------------------------------------------------------------------------------------------------
// Boxed numbers

template <class T, class V>
static T* createBoxed(V v) {
    auto* o = new T(v);
    o->autorelease();
    return o;
}

Integer* Integer::create(int v) {
    return createBoxed<Integer>(v);
}
Float* Float::create(float v) {
    return createBoxed<Float>(v);
}
Double* Double::create(double v) {
    return createBoxed<Double>(v);
}
Bool* Bool::create(bool v) {
    return createBoxed<Bool>(v);
}

// ------------------------------------------------------------------------------------------------
// Array

Array* Array::create() {
    auto* a = new Array();
    a->autorelease();
    return a;
}

// The capacity has no effect on the result, which starts out empty like that of create().
Array* Array::createWithCapacity(size_t) {
    return create();
}

Array* Array::createWithArray(const Array* other) {
    Array* a = create();
    if (other) a->addObjectsFromArray(other);
    return a;
}

Ref* Array::getObjectAtIndex(size_t index) const {
    return index < _data.size() ? _data.at(index) : nullptr;
}

void Array::addObjectsFromArray(const Array* other) {
    if (!other || other == this) {
        if (other == this) {
            // Appending to the vector being walked could reallocate it and invalidate the
            // iterators, so a copy is walked instead: [a, b] becomes [a, b, a, b].
            RefVector<Ref> copy = _data;
            for (Ref* r : copy) _data.pushBack(r);
        }
        return;
    }
    for (Ref* r : other->_data) _data.pushBack(r);
}

void Array::insertObject(Ref* object, size_t index) {
    // Index 9 in an array of two becomes 2, which appends.
    if (index > _data.size()) index = _data.size();
    _data.insert(index, object);
}

void Array::removeObject(Ref* object) {
    long i = _data.getIndex(object);
    // The sign is tested before the cast because -1 would turn into a huge size_t.
    if (i >= 0) _data.erase(static_cast<size_t>(i));
}

void Array::removeObjectAtIndex(size_t index) {
    if (index < _data.size()) _data.erase(index);
}

void Array::removeLastObject() {
    // Without the empty test, size() - 1 would wrap around to the largest size_t.
    if (!_data.empty()) _data.erase(_data.size() - 1);
}

// ------------------------------------------------------------------------------------------------
// Dictionary

Dictionary* Dictionary::create() {
    auto* d = new Dictionary();
    d->autorelease();
    return d;
}

Dictionary* Dictionary::createWithContentsOfFileThreadSafe(const std::string& path) {
    FileUtils* fu = FileUtils::getInstance();
    std::string full = fu->fullPathForFilename(path);
    if (full.empty()) {
        logPrint(LOG_ERROR, "engine", "dictionary: cannot find \"%s\"", path.c_str());
        return nullptr;
    }
    std::vector<unsigned char> data = fu->getDataFromFile(full);
    // An empty result stands for both a failed read and a file with no bytes, so the two share one
    // message.
    if (data.empty()) {
        logPrint(LOG_ERROR, "engine", "dictionary: cannot read \"%s\" (missing or empty)", full.c_str());
        return nullptr;
    }
    std::string error;
    Ref* root = plist::parseLegacy(reinterpret_cast<const char*>(data.data()), data.size(), &error);
    if (!root) {
        logPrint(LOG_ERROR, "engine", "property list \"%s\" does not parse: %s", full.c_str(), error.c_str());
        return nullptr;
    }
    // The parser's result carries a reference that this method must pass on or drop. A Dictionary
    // takes it along to the caller; any other root is released before returning null.
    auto* dict = dynamic_cast<Dictionary*>(root);
    if (!dict) {
        logPrint(LOG_ERROR, "engine", "property list \"%s\": the root is not a dict", full.c_str());
        root->release();
        return nullptr;
    }
    return dict;
}

Dictionary* Dictionary::createWithContentsOfFile(const std::string& path) {
    Dictionary* d = createWithContentsOfFileThreadSafe(path);
    // Hands the caller's reference to the autorelease pool, so the caller must retain the
    // dictionary to keep it.
    if (d) d->autorelease();
    return d;
}

Dictionary::~Dictionary() {
    removeAllObjects();
}

Ref* Dictionary::objectForKey(const std::string& key) const {
    auto it = _index.find(key);
    return it == _index.end() ? nullptr : _elements[it->second].object;
}

namespace {
// Shared by every valueForKey miss: no allocation and no autorelease, so misses are fine on workers.
const String* const kEmptyString = new String();
}  // namespace

const String* Dictionary::valueForKey(const std::string& key) const {
    // A missing key yields null, which the cast passes through, so absent keys and objects of
    // another kind take the same path.
    if (auto* s = dynamic_cast<const String*>(objectForKey(key))) return s;
    return kEmptyString;
}

void Dictionary::setObject(Ref* object, const std::string& key) {
    if (!object) {
        removeObjectForKey(key);
        return;
    }
    // The new object is retained before the old one is released. If both are the same object and
    // the dictionary holds the last reference, the opposite order would destroy it while it is
    // being stored.
    object->retain();
    auto it = _index.find(key);
    if (it != _index.end()) {
        Ref* old = _elements[it->second].object;
        _elements[it->second].object = object;
        old->release();
        return;
    }
    // The size before the push is the position the new element will get, so the index entry has to
    // come first.
    _index.emplace(key, _elements.size());
    _elements.push_back({key, object});
}

void Dictionary::removeObjectForKey(const std::string& key) {
    auto it = _index.find(key);
    if (it == _index.end()) return;
    size_t pos = it->second;
    Ref* old = _elements[pos].object;
    _index.erase(it);
    _elements.erase(_elements.begin() + static_cast<std::ptrdiff_t>(pos));
    // Later elements have moved down by one and their positions must follow. Removing b from a, b,
    // c leaves c at 1, where the index still said 2. The cost grows with the number of elements
    // behind the removed one.
    for (size_t i = pos; i < _elements.size(); ++i) _index[_elements[i].key] = i;
    // Releasing may run a destructor that uses this dictionary again, so it waits until the vector
    // and the index match.
    old->release();
}

void Dictionary::removeAllObjects() {
    std::vector<Element> old;
    // The elements are moved out first, so a destructor triggered by the releases below finds an
    // empty, consistent dictionary rather than one being iterated.
    old.swap(_elements);
    _index.clear();
    for (auto& e : old) e.object->release();
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(_elements.size());
    for (const auto& e : _elements) out.push_back(e.key);
    return out;
}

Array* Dictionary::allKeys() const {
    Array* a = Array::create();
    // The array retains each new String, so the keys live as long as the array holds them,
    // whatever happens to the dictionary.
    for (const auto& e : _elements) a->addObject(String::create(e.key));
    return a;
}

}  // namespace engine
