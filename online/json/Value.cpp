#include "json/Value.h"

#include <cstdlib>
#include <limits>
#include <new>

#include "json/Cast.h"

namespace json {

index_error::index_error() : error("Index out of range") {}

bad_cast::bad_cast(const std::string& found, const std::string& requested)
    : std::runtime_error("Invalid cast from " + found + " to " + requested) {}

namespace detail {

struct Arena::Block {
    Block* previous;
    char* begin;
    char* end;
    bool kept;  // one of the arena's growing blocks (not one made for a large request)
};

namespace {

constexpr std::size_t maxBlock = 64 * 1024;
// Room for a block's header, keeping the block's memory maximally aligned.
constexpr std::size_t blockHeader = (sizeof(Arena::Block) + alignof(std::max_align_t) - 1) &
                                    ~(alignof(std::max_align_t) - 1);

// Blocks of the thread's destroyed arenas, kept for its next ones (up to 16 blocks, 1 MB): a
// pool made per document then starts on memory in use already instead of asking the system.
// An arena gives its blocks back newest (largest) first, so that the next one takes them in
// the order it would have made them. Plain data, so that it stays readable after the closer
// below has run at the thread's end.
struct BlockCache {
    static constexpr std::size_t limit = 16;
    void* blocks[limit];
    std::size_t count;
    bool closed;
};
thread_local BlockCache blockCache;

// Frees the cached blocks when the thread ends; later arenas of that thread free their own.
struct BlockCacheCloser {
    ~BlockCacheCloser() {
        blockCache.closed = true;
        while (blockCache.count > 0) std::free(blockCache.blocks[--blockCache.count]);
    }
};

// Keeps `memory`, a growing block, for the thread's next arena; false when the cache is full.
bool cacheBlock(void* memory) {
    if (blockCache.closed || blockCache.count == BlockCache::limit) return false;
    static thread_local BlockCacheCloser closer;
    (void)closer;
    blockCache.blocks[blockCache.count++] = memory;
    return true;
}

}  // namespace

Arena::~Arena() {
    while (_blocks != nullptr) {
        Block* previous = _blocks->previous;
        if (!_blocks->kept || !cacheBlock(_blocks)) std::free(_blocks);
        _blocks = previous;
    }
}

void* Arena::allocateSlow(std::size_t size, std::size_t align) {
    static_assert(sizeof(Block) <= blockHeader, "block header");
    if (size > std::numeric_limits<std::size_t>::max() - blockHeader - align) throw std::bad_alloc();
    // Large requests get a block of their own so that the current block stays in use.
    bool own = size + align > _nextBlockSize / 4;
    std::size_t capacity = own ? size + align : _nextBlockSize;
    Block* block = nullptr;
    if (!own && blockCache.count > 0) {
        auto* cached = static_cast<Block*>(blockCache.blocks[blockCache.count - 1]);
        std::size_t cachedCapacity = static_cast<std::size_t>(cached->end - cached->begin);
        if (cachedCapacity >= capacity) {
            --blockCache.count;
            block = cached;
            capacity = cachedCapacity;
            _nextBlockSize = capacity;
        }
    }
    if (block == nullptr) {
        void* memory = std::malloc(blockHeader + capacity);
        if (memory == nullptr) throw std::bad_alloc();
        block = static_cast<Block*>(memory);
        block->begin = static_cast<char*>(memory) + blockHeader;
        block->end = block->begin + capacity;
        block->kept = !own;
    }
    block->previous = _blocks;
    _blocks = block;
    char* at = reinterpret_cast<char*>(
        (reinterpret_cast<std::uintptr_t>(block->begin) + (align - 1)) & ~(align - 1));
    if (!own) {
        _next = at + size;
        _end = block->end;
        if (_nextBlockSize < maxBlock) _nextBlockSize *= 2;
    }
    return at;
}

bool Arena::owns(const void* p) const {
    const char* c = static_cast<const char*>(p);
    for (const Block* b = _blocks; b != nullptr; b = b->previous) {
        if (c >= b->begin && c < b->end) return true;
    }
    return false;
}

}  // namespace detail

const char* Value::typeName(int type) {
    switch (type) {
    case ArrayType: return "Array";
    case BoolType: return "Bool";
    case DoubleType: return "Double";
    case IntType: return "Int";
    case NullType: return "Null";
    case StringType: return "String";
    case StructType: return "Struct";
    default: return "Value";
    }
}

Value& Value::get_(std::size_t index) const {
    if (type() != ArrayType) throw bad_cast(typeName(), "Array");
    return static_cast<const Array&>(*this)[index];
}

Value& Value::get_(const std::string& key) const { return cast::Struct(*this)[key]; }

Value* Value::get(const std::string& key) const { return cast::Struct(*this).get(key); }

Value::operator bool() const { return cast::Bool(*this); }

Value::operator const std::string&() const { return cast::String(*this); }

namespace {

template <class T>
T narrow(const Value& value, const char* target) {
    std::int64_t n = cast::Int(value);
    if constexpr (std::numeric_limits<T>::is_signed) {
        if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
            n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
            throw bad_cast(value.typeName(), target);
    } else {
        if (n < 0 || static_cast<std::uint64_t>(n) > std::numeric_limits<T>::max())
            throw bad_cast(value.typeName(), target);
    }
    return static_cast<T>(n);
}

}  // namespace

Value::operator int() const { return narrow<int>(*this, "int"); }
Value::operator unsigned int() const { return narrow<unsigned int>(*this, "unsigned int"); }
Value::operator std::int64_t() const { return cast::Int(*this); }
Value::operator std::uint64_t() const { return narrow<std::uint64_t>(*this, "unsigned 64-bit"); }
Value::operator double() const { return cast::Double(*this); }

Value& Array::operator[](std::size_t index) const {
    if (index >= size()) throw index_error();
    return *ArrayList::operator[](index);
}

Null& Null::instance() {
    static Null null;
    return null;
}

Value& Struct::operator[](const std::string& key) const {
    auto it = find(key);
    if (it == end()) throw key_error("Key doesn't exist");
    return *it->second;
}

Value& Struct::operator[](const char* key) const {
    auto it = find(key);
    if (it == end()) throw key_error("Key doesn't exist");
    return *it->second;
}

Value* Struct::get(const std::string& key) const {
    auto it = find(key);
    return it == end() ? nullptr : it->second;
}

void Struct::append_(const std::string& key, Value& value) {
    if (!try_emplace(key, &value).second) throw key_error("Key already exists");
}

void Struct::append_(std::string&& key, Value& value) {
    // Keys usually arrive in order (the writer sorts them); appending at the end is then O(1).
    if (empty() || key_comp()(std::prev(end())->first, key)) {
        emplace_hint(end(), std::move(key), &value);
        return;
    }
    // One descent of the tree (try_emplace would search twice); a refused key is dropped.
    if (!emplace(std::move(key), &value).second) throw key_error("Key already exists");
}

Struct& Struct::operator+=(const Struct& other) {
    if (&other == this) return *this;
    for (const auto& member : other) try_emplace(member.first, member.second);
    return *this;
}

}  // namespace json
