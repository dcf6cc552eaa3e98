#pragma once
// Reference-counted boxed values of the older object API: String, Integer, Float, Double, Bool,
// Array and Dictionary. Kinds are told apart with dynamic_cast. Containers retain what they hold.
// Like every Ref, these are main-thread objects unless created and kept by one worker.

#include <cstdarg>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/Ref.h"

namespace engine {

class String : public Ref {
  public:
    // Autoreleased factories.
    static String* create(const std::string& text);
    static String* createWithFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Copies `length` bytes (which may include NUL bytes).
    static String* createWithData(const unsigned char* data, size_t length);

    explicit String(std::string text = std::string()) : _string(std::move(text)) {}

    const char* getCString() const { return _string.c_str(); }
    const std::string& getString() const { return _string; }
    size_t length() const { return _string.size(); }

    // Readings with the value rules: a leading number (none gives 0); bool false for "", "0" and
    // "false" (any case), true otherwise.
    int intValue() const;
    unsigned uintValue() const;
    float floatValue() const;
    double doubleValue() const;
    bool boolValue() const;

    // strcmp-like comparison of the texts.
    int compare(const char* text) const;
    bool isEqual(const Ref* other) const;

    std::string _string;
};

class Integer : public Ref {
  public:
    static Integer* create(int v);
    explicit Integer(int v) : _value(v) {}
    int getValue() const { return _value; }

  private:
    int _value;
};

class Float : public Ref {
  public:
    static Float* create(float v);
    explicit Float(float v) : _value(v) {}
    float getValue() const { return _value; }

  private:
    float _value;
};

class Double : public Ref {
  public:
    static Double* create(double v);
    explicit Double(double v) : _value(v) {}
    double getValue() const { return _value; }

  private:
    double _value;
};

class Bool : public Ref {
  public:
    static Bool* create(bool v);
    explicit Bool(bool v) : _value(v) {}
    bool getValue() const { return _value; }

  private:
    bool _value;
};

// An ordered list of retained objects.
class Array : public Ref {
  public:
    static Array* create();
    static Array* createWithCapacity(size_t capacity);
    // Autoreleased shallow copy (the same objects, retained again).
    static Array* createWithArray(const Array* other);

    size_t count() const { return _data.size(); }
    // Null when the index is out of range.
    Ref* getObjectAtIndex(size_t index) const;
    Ref* objectAtIndex(size_t index) const { return getObjectAtIndex(index); }
    Ref* getLastObject() const { return _data.back(); }
    Ref* lastObject() const { return getLastObject(); }
    // Index of the first occurrence, or -1.
    long getIndexOfObject(const Ref* object) const { return _data.getIndex(object); }
    bool containsObject(const Ref* object) const { return _data.contains(object); }

    // A null object is ignored.
    void addObject(Ref* object) { _data.pushBack(object); }
    void addObjectsFromArray(const Array* other);
    // Inserts before `index` (clamped to count()).
    void insertObject(Ref* object, size_t index);
    // Removes the first occurrence.
    void removeObject(Ref* object);
    void removeObjectAtIndex(size_t index);
    void removeLastObject();
    void removeAllObjects() { _data.clear(); }

    const RefVector<Ref>& data() const { return _data; }
    std::vector<Ref*>::const_iterator begin() const { return _data.begin(); }
    std::vector<Ref*>::const_iterator end() const { return _data.end(); }

  private:
    RefVector<Ref> _data;
};

// A string-keyed table of retained objects that iterates in insertion order. Setting an existing
// key replaces the object in place.
class Dictionary : public Ref {
  public:
    struct Element {
        std::string key;
        Ref* object;
    };

    static Dictionary* create();
    // Reads an XML property list through the file utilities: every scalar becomes a String (numbers
    // as their literal text, <true/> "true", <false/> "false"), nested dicts and arrays become
    // Dictionary and Array. Autoreleased; null (logged) when the file is missing or does not parse
    // or its root is not a dict.
    static Dictionary* createWithContentsOfFile(const std::string& path);
    // The same with the caller owning the one reference (no autorelease): safe on a worker thread.
    static Dictionary* createWithContentsOfFileThreadSafe(const std::string& path);

    ~Dictionary() override;

    size_t count() const { return _elements.size(); }
    // Null when absent.
    Ref* objectForKey(const std::string& key) const;
    // The String under the key; when absent or not a String, a shared empty String (never null;
    // not owned by the caller).
    const String* valueForKey(const std::string& key) const;
    bool hasKey(const std::string& key) const { return _index.count(key) != 0; }

    // Retains the object; a null object removes the key.
    void setObject(Ref* object, const std::string& key);
    void removeObjectForKey(const std::string& key);
    void removeAllObjects();

    // Keys in order.
    std::vector<std::string> keys() const;
    // Autoreleased Array of String keys in order.
    Array* allKeys() const;

    const std::vector<Element>& elements() const { return _elements; }
    std::vector<Element>::const_iterator begin() const { return _elements.begin(); }
    std::vector<Element>::const_iterator end() const { return _elements.end(); }

  private:
    std::vector<Element> _elements;
    std::unordered_map<std::string, size_t> _index;
};

}  // namespace engine
