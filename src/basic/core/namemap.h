#pragma once
// Ordered maps with case-insensitive text keys: the texture and mesh
// caches, the named constants and many name lookups. "Alpha" and "ALPHA"
// are one key; iteration runs in case-insensitive order (ASCII letters fold
// to lower case, other bytes compare as unsigned values).
// A NameKey either owns its text (a heap copy freed with the key) or
// borrows text that outlives it. Inserting moves the key's ownership into
// the map; erasing frees owned texts. Not thread-safe: one owner thread.
//
// The value is pointer-sized (uintptr_t) so that a map can hold either a
// 32-bit number or an object pointer; NameMapOf<V> holds any V.

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

// Case-insensitive comparison of two texts (null reads as "").
int CompareNoCase(const char* a, const char* b);

struct NameKey {
    char* Text = nullptr;
    bool OwnsText = false;

    NameKey() = default;
    // A key that owns a copy of the text.
    static NameKey Copy(const char* text);
    // A key that borrows the text; the text must outlive the key.
    static NameKey Borrow(const char* text);

    NameKey(NameKey&& other) noexcept : Text(other.Text), OwnsText(other.OwnsText) {
        other.Text = nullptr;
        other.OwnsText = false;
    }
    NameKey& operator=(NameKey&& other) noexcept;
    NameKey(const NameKey&) = delete;
    NameKey& operator=(const NameKey&) = delete;
    ~NameKey();

    const char* c_str() const { return Text ? Text : ""; }
};

struct NameKeyLess {
    using is_transparent = void;
    bool operator()(const NameKey& a, const NameKey& b) const { return CompareNoCase(a.Text, b.Text) < 0; }
    bool operator()(const NameKey& a, const char* b) const { return CompareNoCase(a.Text, b) < 0; }
    bool operator()(const char* a, const NameKey& b) const { return CompareNoCase(a, b.Text) < 0; }
};

template <class V>
class NameMapOf {
public:
    using Tree = std::map<NameKey, V, NameKeyLess>;
    using iterator = typename Tree::iterator;
    using const_iterator = typename Tree::const_iterator;

    // First entry whose key is not less than the text.
    iterator LowerBound(const char* text) { return tree_.lower_bound(text ? text : ""); }
    // The entry with this name, or end(): lower bound and one comparison.
    iterator Find(const char* text) {
        iterator it = LowerBound(text);
        return (it != tree_.end() && CompareNoCase(it->first.Text, text) == 0) ? it : tree_.end();
    }
    const_iterator Find(const char* text) const {
        const_iterator it = tree_.lower_bound(text ? text : "");
        return (it != tree_.end() && CompareNoCase(it->first.Text, text) == 0) ? it : tree_.end();
    }
    bool Contains(const char* text) const { return Find(text) != tree_.end(); }

    // Inserts unless an equal key exists. On insertion the key's text
    // ownership moves into the map (the caller's key is left empty); when
    // the key exists already the caller keeps its key.
    std::pair<iterator, bool> Insert(NameKey& key, V value) {
        iterator it = tree_.lower_bound(key);
        if (it != tree_.end() && CompareNoCase(it->first.Text, key.Text) == 0) return {it, false};
        return {tree_.emplace_hint(it, std::move(key), std::move(value)), true};
    }
    // Inserts a copy of the name.
    std::pair<iterator, bool> Insert(const char* name, V value) {
        iterator it = LowerBound(name);
        if (it != tree_.end() && CompareNoCase(it->first.Text, name) == 0) return {it, false};
        return {tree_.emplace_hint(it, NameKey::Copy(name), std::move(value)), true};
    }

    iterator Erase(iterator it) { return tree_.erase(it); }
    iterator Erase(iterator first, iterator last) { return tree_.erase(first, last); }
    // Erases the entry with this name; true when there was one.
    bool Erase(const char* name) {
        iterator it = Find(name);
        if (it == tree_.end()) return false;
        tree_.erase(it);
        return true;
    }
    void Clear() { tree_.clear(); }

    size_t Size() const { return tree_.size(); }
    bool Empty() const { return tree_.empty(); }
    iterator begin() { return tree_.begin(); }
    iterator end() { return tree_.end(); }
    const_iterator begin() const { return tree_.begin(); }
    const_iterator end() const { return tree_.end(); }

private:
    Tree tree_;
};

using NameMap = NameMapOf<uintptr_t>;
