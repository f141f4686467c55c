/*
 * Checks the basic containers: lists of pointers whose nodes come from a shared pool, links
 * embedded in the items, a list that owns its nodes, a map with case-blind names, and an owning
 * string. Much of it is about ownership: who frees an item, a node or a key text, and when. The
 * node pool is shared by all pooled lists and outlives each test, so the tests compare its count
 * with an earlier reading instead of a fixed number. The static destruction counters persist as
 * well and are set to 0 before use.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basic/core/mystring.h"
#include "basic/core/namemap.h"
#include "basic/core/pooledlist.h"

namespace {

// Items and the list's links read back both ways.
std::vector<int*> Forward(const PooledList& list) {
    std::vector<int*> out;
    for (PooledListNode* n = list.Head; n; n = n->Next) out.push_back(static_cast<int*>(n->Item));
    return out;
}
// Walks from the tail but inserts at the front, so the result has the same order as Forward. The
// two differ as soon as one Prev link disagrees with the Next links.
std::vector<int*> Backward(const PooledList& list) {
    std::vector<int*> out;
    for (PooledListNode* n = list.Tail; n; n = n->Prev) out.insert(out.begin(), static_cast<int*>(n->Item));
    return out;
}
void ExpectItems(const PooledList& list, const std::vector<int*>& items) {
    EXPECT_EQ(Forward(list), items);
    EXPECT_EQ(Backward(list), items);
    EXPECT_EQ(list.Count, static_cast<int32_t>(items.size()));
}

// An index outside the list gives the nearest end, -1 the first item and 5 the last. Null comes
// back for an empty list, so a null check cannot detect an index that is too large.
TEST(PooledListTest, GetAtClampsToTheLastItem) {
    int a = 1, b = 2, c = 3;
    PooledList list;
    EXPECT_EQ(list.GetAt(0), nullptr);
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    struct Case {
        int index;
        int* item;
    } cases[] = {{-1, &a}, {0, &a}, {1, &b}, {2, &c}, {3, &c}, {5, &c}};
    for (const Case& k : cases) EXPECT_EQ(list.GetAt(k.index), k.item) << k.index;
}

TEST(PooledListTest, RemoveOfAMissingItemChangesNothing) {
    int a = 1, b = 2, c = 3, missing = 4;
    PooledList list;
    list.Append(&a);
    list.Append(&b);
    list.Append(&c);
    // Read after the appends, because they can take nodes out of the pool; from here on each
    // removal adds one free node.
    int32_t pool = PooledList::PoolCount();
    EXPECT_EQ(list.Remove(&missing), nullptr);
    ExpectItems(list, {&a, &b, &c});
    EXPECT_EQ(PooledList::PoolCount(), pool);

    // Removing present items returns them and gives their nodes back.
    EXPECT_EQ(list.Remove(&b), &b);
    ExpectItems(list, {&a, &c});
    EXPECT_EQ(PooledList::PoolCount(), pool + 1);
    EXPECT_EQ(list.Remove(&c), &c);
    ExpectItems(list, {&a});
    EXPECT_EQ(list.Remove(&a), &a);
    ExpectItems(list, {});
    EXPECT_EQ(list.Head, nullptr);
    EXPECT_EQ(list.Tail, nullptr);
}

// Items are compared by address, and one call removes one node: a, b, a becomes b, a.
TEST(PooledListTest, DuplicatesRemoveTheFirstNodeOnly) {
    int a = 1, b = 2;
    PooledList list;
    list.Append(&a);
    list.Append(&b);
    list.Append(&a);
    list.Remove(&a);
    ExpectItems(list, {&b, &a});
}

// PoolCount counts the free nodes, not those in use. Clear adds the three nodes of the first list,
// the second list takes one of them, which leaves two, and its destructor brings the count back to
// three.
TEST(PooledListTest, NodesComeFromTheSharedPool) {
    int a = 1, b = 2, c = 3;
    PooledList first;
    first.Append(&a);
    first.Append(&b);
    first.Append(&c);
    int32_t pool = PooledList::PoolCount();
    first.Clear();
    ExpectItems(first, {});
    EXPECT_EQ(PooledList::PoolCount(), pool + 3);
    {
        PooledList second;  // another list takes the same nodes
        second.Append(&c);
        EXPECT_EQ(PooledList::PoolCount(), pool + 2);
    }  // its destructor gives the node back
    EXPECT_EQ(PooledList::PoolCount(), pool + 3);
    PooledList::ReleasePool();
    EXPECT_EQ(PooledList::PoolCount(), 0);
    // The pool is empty now, so this append has to get its node from fresh memory.
    first.Append(&a);  // still works after a release
    ExpectItems(first, {&a});
}

// The list grows as c, then a c, a b c, a b c d, and last e a b c d. Insertions take a node, not
// an item, which is why Find supplies the position of c.
TEST(PooledListTest, InsertionsAndHeadRemoval) {
    int a = 1, b = 2, c = 3, d = 4, e = 5;
    PooledList list;
    list.Append(&c);
    list.Prepend(&a);
    list.InsertBefore(&b, list.Find(&c));
    list.InsertAfter(&d, list.Tail);
    list.InsertAfter(&e, nullptr);  // null node: at the front
    ExpectItems(list, {&e, &a, &b, &c, &d});
    list.RemoveHead();
    ExpectItems(list, {&a, &b, &c, &d});
    EXPECT_TRUE(list.Contains(&d));
    EXPECT_FALSE(list.Contains(&e));
}

TEST(PooledListTest, RemoveHeadOfAnEmptyListIsAnAssertion) {
    // The assertion box must be answered without a user, or the child process of the exit test
    // would wait; the value is overwritten in case the environment holds another one.
    setenv("QUARN_HEADLESS", "1", 1);
    PooledList list;
    EXPECT_EXIT(list.RemoveHead(), ::testing::ExitedWithCode(3),
                ::testing::HasSubstr("Expression: Head != nullptr"));
}

// The virtual destructor lets a list that knows just the base type destroy a derived item
// completely.
struct Counted {
    static int destroyed;
    virtual ~Counted() { ++destroyed; }
};
int Counted::destroyed = 0;
// Adds one of its own before the base destructor adds another, so deleting such an item counts 2.
struct CountedTwice : Counted {
    ~CountedTwice() override { ++destroyed; }
};

TEST(PooledListTest, DeletingOperationsDestroyEveryItem) {
    Counted::destroyed = 0;
    PooledListOf<Counted> list;
    list.Append(new Counted);
    list.Append(new CountedTwice);  // through the virtual destructor
    int32_t pool = PooledList::PoolCount();
    list.DeleteAll();
    // One from the plain item and two from the derived one; a total of 2 would mean that a
    // destructor was skipped.
    EXPECT_EQ(Counted::destroyed, 3);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(PooledList::PoolCount(), pool + 2);

    // The untyped list holds bare memory and knows no destructors, so blocks from malloc and
    // calloc go back through FreeAll, not through a deleting call.
    PooledList raw;
    raw.Append(std::malloc(16));
    raw.Append(std::calloc(1, 8));
    raw.FreeAll();  // a leak or a wrong free shows under the sanitizer
    EXPECT_EQ(raw.Count, 0);
}

// Items that sit in an owner's list and carry a list of their own.
struct Child;
// Child is merely declared at this point; that is enough for a list of pointers, while deleting
// its items needs the full type.
struct Owner {
    PooledListOf<Child> Children;
};
struct Child {
    Owner* Parent = nullptr;
    PooledList Own;
};

// Each child sits in two lists, its owner's and the doomed one. The callback runs on an item
// before it is deleted and takes it out of the owner's list, which would otherwise keep a dangling
// pointer. The callback follows Parent without a check, so an item without a parent, such as keep,
// must not be among the doomed.
TEST(PooledListTest, DeleteItemsDetachesFromTheOwnerFirst) {
    Owner owner;
    PooledListOf<Child> doomed;
    int x = 0;
    for (int i = 0; i < 3; ++i) {
        Child* c = new Child;
        c->Parent = &owner;
        c->Own.Append(&x);
        owner.Children.Append(c);
        doomed.Append(c);
    }
    Child* keep = new Child;
    owner.Children.Append(keep);
    doomed.DeleteItems<Child>([](Child* c) {
        c->Parent->Children.Remove(c);
        // Clear gives back the nodes and leaves the items alone, as it must: x is a local variable
        // that all three children share.
        c->Own.Clear();
    });
    EXPECT_EQ(doomed.Count, 0);
    ASSERT_EQ(owner.Children.Count, 1);
    EXPECT_EQ(owner.Children.First(), keep);
    // A list's destructor does not delete its items, so the remaining child has to be deleted
    // here.
    owner.Children.DeleteAll();
}

// The loop yields the stored pointers, not nodes or values. The items are elements of a local
// array, which works because the list does not own them.
TEST(PooledListTest, TypedIteration) {
    int v[3] = {7, 8, 9};
    PooledListOf<int> list;
    for (int& x : v) list.Append(&x);
    int sum = 0;
    for (int* p : list) sum += *p;
    EXPECT_EQ(sum, 24);
    EXPECT_EQ(list.Last(), &v[2]);
}

// The links are part of the object itself, so there is no list object, no count and no allocation,
// and an item can be in one such chain at a time.
struct Link : EmbeddedList {
    int id = 0;
};

// Unlink joins both neighbours and clears the item's own links, so the item can be linked again at
// once. The chain runs a b c, then a c, then b a c after LinkBefore, then b c, and last b alone.
TEST(EmbeddedListTest, UnlinkJoinsTheNeighbours) {
    Link a, b, c, lone;
    b.LinkAfter(&a);
    c.LinkAfter(&b);
    EXPECT_EQ(a.Next, &b);
    EXPECT_EQ(c.Prev, &b);
    b.Unlink();
    EXPECT_EQ(a.Next, &c);
    EXPECT_EQ(c.Prev, &a);
    EXPECT_EQ(b.Next, nullptr);
    EXPECT_EQ(b.Prev, nullptr);
    b.LinkBefore(&a);
    EXPECT_EQ(b.Next, &a);
    EXPECT_EQ(a.Prev, &b);
    a.Unlink();  // middle again
    EXPECT_EQ(b.Next, &c);
    lone.Unlink();  // neither link: left alone
    EXPECT_EQ(lone.Next, nullptr);
    c.Unlink();  // last one
    EXPECT_EQ(b.Next, nullptr);
}

// Takes its own type as the template argument, so that Next, Prev and the list's Head give an
// Entry without a cast.
struct Entry : OwnedListNode<Entry> {
    static int destroyed;
    explicit Entry(int v) : value(v) {}
    ~Entry() override { ++destroyed; }
    int value;
};
int Entry::destroyed = 0;

// Append takes the node over and returns it. Delete unlinks and destroys in one step, so one must
// not be used afterwards; as it was the head, the second node moves up and its Prev becomes null.
// Clear destroys the other two, which makes three.
TEST(OwnedNodeListTest, ClearFreesEveryNode) {
    Entry::destroyed = 0;
    OwnedNodeList<Entry> list;
    Entry* one = list.Append(new Entry(1));
    list.Append(new Entry(2));
    list.Append(new Entry(3));
    list.Delete(one);
    EXPECT_EQ(Entry::destroyed, 1);
    EXPECT_EQ(list.Count, 2);
    EXPECT_EQ(list.Head->value, 2);
    EXPECT_EQ(list.Head->Prev, nullptr);
    EXPECT_EQ(list.Tail->value, 3);
    list.Clear();
    EXPECT_EQ(Entry::destroyed, 3);
    EXPECT_EQ(list.Count, 0);
    EXPECT_EQ(list.Head, nullptr);
    EXPECT_EQ(list.Tail, nullptr);
}

// Name maps ------------------------------------------------------------

std::vector<std::string> Keys(const NameMap& map) {
    std::vector<std::string> out;
    for (const auto& entry : map) out.push_back(entry.first.c_str());
    return out;
}

// A second insert under another spelling returns the entry that is already there and changes
// neither its key nor its value: the value stays 1, not 2. Shorter and longer names do not match,
// so the whole name counts.
TEST(NameMapTest, KeysDifferingOnlyInCaseAreOneKey) {
    NameMap map;
    auto [first, inserted] = map.Insert("Alpha", 1);
    EXPECT_TRUE(inserted);
    auto [again, insertedAgain] = map.Insert("ALPHA", 2);
    EXPECT_FALSE(insertedAgain);
    EXPECT_EQ(again, first);
    EXPECT_EQ(map.Size(), 1u);
    EXPECT_EQ(first->second, 1u);
    EXPECT_STREQ(first->first.Text, "Alpha");  // the first spelling stays
    for (const char* spelling : {"alpha", "ALPHA", "aLpHa"}) {
        auto it = map.Find(spelling);
        ASSERT_NE(it, map.end()) << spelling;
        EXPECT_EQ(it->second, 1u);
    }
    EXPECT_EQ(map.Find("alph"), map.end());
    EXPECT_EQ(map.Find("alphas"), map.end());
}

// '_' is 0x5F, after 'B' to 'Z' but before 'a' to 'z', so b_x comes before Bravo; folding to upper
// case would swap them. LowerBound gives the first key not less than its argument, which for "BR"
// is Bravo.
TEST(NameMapTest, OrderedWithoutRegardToCase) {
    NameMap map;
    for (const char* name : {"delta", "Bravo", "alpha", "CHARLIE", "b_x", "B"}) map.Insert(name, 0);
    // '_' sorts before letters once letters fold to lower case.
    EXPECT_EQ(Keys(map), (std::vector<std::string>{"alpha", "B", "b_x", "Bravo", "CHARLIE", "delta"}));
    auto lb = map.LowerBound("BR");
    ASSERT_NE(lb, map.end());
    EXPECT_STREQ(lb->first.Text, "Bravo");
    EXPECT_EQ(map.LowerBound("zulu"), map.end());
}

// A successful insert moves the text into the map and empties the caller's key, so the text has
// one owner. A refused insert leaves the key untouched and the caller still has to free it, here
// through the destructor of dup.
TEST(NameMapTest, KeyOwnershipMovesIntoTheMapOnInsertOnly) {
    NameMap map;
    NameKey key = NameKey::Copy("Textures\\Hull.tex");
    char* text = key.Text;
    auto [it, inserted] = map.Insert(key, 7);
    EXPECT_TRUE(inserted);
    EXPECT_EQ(it->first.Text, text);  // the same text, now the map's
    EXPECT_TRUE(it->first.OwnsText);
    EXPECT_EQ(key.Text, nullptr);
    EXPECT_FALSE(key.OwnsText);

    NameKey dup = NameKey::Copy("TEXTURES\\HULL.TEX");
    EXPECT_FALSE(map.Insert(dup, 8).second);
    EXPECT_TRUE(dup.OwnsText);  // still the caller's; freed with it

    // A borrowed key is never freed by the map.
    static char borrowed[] = "static name";
    NameKey b = NameKey::Borrow(borrowed);
    EXPECT_TRUE(map.Insert(b, 9).second);
    EXPECT_TRUE(map.Erase("STATIC NAME"));
    EXPECT_FALSE(map.Erase("static name"));
    EXPECT_STREQ(borrowed, "static name");

    map.Insert("a", 1);
    map.Insert("z", 2);
    map.Erase(map.begin(), map.end());
    EXPECT_TRUE(map.Empty());
}

TEST(NameMapTest, PointerValues) {
    NameMapOf<std::string*> map;
    std::string hull = "hull";
    map.Insert("Hull", &hull);
    EXPECT_EQ(map.Find("HULL")->second, &hull);
    NameMap wide;  // the plain map holds a pointer too
    // The plain map stores integers as wide as a pointer; the casts there and back restore the
    // same address, and the map does not own what it points to.
    wide.Insert("x", reinterpret_cast<uintptr_t>(&hull));
    EXPECT_EQ(reinterpret_cast<std::string*>(wide.Find("X")->second), &hull);
}

// Null compares equal to the empty text, and a prefix sorts first. "Z" comes after "_" because it
// is folded to lower case, 0x7A against 0x5F. Bytes count as unsigned: 0xE9 is 233 and sorts after
// 'a', where a signed char would make it negative.
TEST(CompareNoCaseTest, Table) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {{"abc", "ABC", 0}, {"abc", "abd", -1}, {"B", "a", 1}, {"", "", 0},     {nullptr, "", 0},
                 {"ab", "abc", -1}, {"_", "a", -1},     {"Z", "_", 1}, {"\xE9", "a", 1}};
    for (const Case& c : cases) {
        // Just the sign of the result is relied on, so any positive number becomes 1 and any
        // negative one -1.
        int r = CompareNoCase(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << (c.a ? c.a : "null") << " / " << c.b;
    }
}

// my_string ------------------------------------------------------------

TEST(MyStringTest, NullAndEmptyGiveTheEmptyString) {
    // An empty string holds no buffer: Text is null, and c_str() supplies "" in its place. Code
    // that needs a C string must therefore go through c_str() and not read Text.
    for (const char* text : {static_cast<const char*>(nullptr), ""}) {
        my_string s(text);
        EXPECT_EQ(s.Length, 0);
        EXPECT_EQ(s.Text, nullptr);
        EXPECT_STREQ(s.c_str(), "");
        EXPECT_TRUE(s.IsEmpty());
    }
    my_string s("x");
    s = "";
    EXPECT_EQ(s.Text, nullptr);
}

TEST(MyStringTest, ResizeKeepsThePrefixAndTerminates) {
    my_string s("hello");
    s.Resize(3);
    EXPECT_EQ(s.Length, 3);
    EXPECT_STREQ(s.Text, "hel");
    s.Resize(3);  // same length: nothing
    EXPECT_STREQ(s.Text, "hel");
    // Growing sets Length at once but promises just the old prefix and the terminator at Text[6];
    // the three characters between are the caller's to fill.
    s.Resize(6);
    EXPECT_EQ(s.Length, 6);
    EXPECT_EQ(std::memcmp(s.Text, "hel", 3), 0);
    EXPECT_EQ(s.Text[6], 0);
    std::memcpy(s.Text + 3, "p m", 3);  // the caller fills the new part
    EXPECT_STREQ(s.c_str(), "help m");
    s.Clear();
    EXPECT_EQ(s.Length, 0);
    EXPECT_EQ(s.Text, nullptr);
    my_string grown;
    grown.Resize(2);
    EXPECT_EQ(grown.Length, 2);
    EXPECT_EQ(grown.Text[2], 0);
}

// Substring cuts the range to the text: start -2 with count 4 covers -2 to 1, of which "he"
// exists, and start -9 with count 3 ends before the text. A count of -1 runs to the end. Insert
// moves its index to the nearest end, and null text inserts nothing.
TEST(MyStringTest, SubstringAndInsertClipToTheText) {
    my_string s("hello");
    struct Sub {
        int start, count;
        const char* out;
    } subs[] = {{1, 3, "ell"}, {0, 5, "hello"}, {-2, 4, "he"}, {3, 10, "lo"},
                {5, 1, ""},    {7, 1, ""},      {-9, 3, ""},   {2, -1, "llo"}};
    for (const Sub& c : subs)
        EXPECT_STREQ(s.Substring(c.start, c.count).c_str(), c.out) << c.start << "," << c.count;
    struct Ins {
        int index;
        const char* text;
        const char* out;
    } ins[] = {{2, "XY", "heXYllo"},
               {-5, "X", "Xhello"},
               {99, "!", "hello!"},
               {0, "", "hello"},
               {5, nullptr, "hello"}};
    for (const Ins& c : ins) {
        my_string t("hello");
        t.Insert(c.index, c.text);
        EXPECT_STREQ(t.c_str(), c.out) << c.index;
        EXPECT_EQ(t.Length, static_cast<int32_t>(std::strlen(c.out)));
    }
}

TEST(MyStringTest, CopiesOwnTheirTextAndConcatenate) {
    my_string a("Fleet");
    my_string b(a);
    b.Append(" one");
    EXPECT_STREQ(a.c_str(), "Fleet");
    EXPECT_STREQ(b.c_str(), "Fleet one");
    EXPECT_NE(a.Text, b.Text);
    my_string c = a + " " + b;
    EXPECT_STREQ(c.c_str(), "Fleet Fleet one");
    c = c;  // self-assignment keeps the text
    EXPECT_STREQ(c.c_str(), "Fleet Fleet one");
    // The source lies inside the buffer being replaced, so the text has to be copied before the
    // old buffer is released. Offset 6 skips "Fleet ".
    c = c.Text + 6;  // assignment from a part of itself
    EXPECT_STREQ(c.c_str(), "Fleet one");
    my_string moved(std::move(c));
    EXPECT_STREQ(moved.c_str(), "Fleet one");
    EXPECT_EQ(c.Text, nullptr);
    EXPECT_EQ(my_string("Ship").CompareNoCase("SHIP"), 0);
    EXPECT_NE(my_string("Ship").Compare("SHIP"), 0);
    // A comparison by raw bytes would put "Beta" first, as 'B' is 0x42 and 'a' is 0x61.
    EXPECT_TRUE(MyStringNoCaseLess()(my_string("alpha"), my_string("Beta")));
    EXPECT_STREQ(my_string("abcdef", 3).c_str(), "abc");
    // The count is an upper limit: copying stops at the terminator and does not read nine
    // characters.
    EXPECT_STREQ(my_string("ab", 9).c_str(), "ab");
}

}  // namespace
