// The binary form of property lists, checked against hand-written bytes,
// and the "property" and "pointer" containers.
#include "values/tests/proplist_fixture.h"

#include "foundation/core/exception.h"
#include "values/container_factory.h"

namespace proplist_test {
namespace {

using values_test::Bytes;
using values_test::ThrownText;

class PropListSerial : public PropListTest {};

const std::string kCfg = Bytes(
    "63 66 67 00 62 72 61 6E 63 68 00 00 01 00 00 00 70 6F 72 74 00 70 6F 72 74 00 6C 6F 6E 67 00 1B 04 00 00 00 00 "
    "00 00");

TEST_F(PropListSerial, BranchWithOneLongIsTheDocumentedBytes) {
    auto cfg = Make("branch", "cfg");
    cfg->AddLongProperty("port", 1051);
    EXPECT_EQ(kCfg.size(), 39u);
    EXPECT_EQ(Saved(cfg), kCfg);

    size_t consumed = 0;
    auto back = Loaded(kCfg, &consumed);
    EXPECT_EQ(consumed, kCfg.size());
    EXPECT_EQ(back->GetName(), "cfg");
    EXPECT_STREQ(back->GetDataContainer()->GetTypeName(), "branch");
    ASSERT_EQ(back->GetPropertiesCount(), 1u);
    auto port = back->FindProperty("port");
    ASSERT_TRUE(port);
    EXPECT_STREQ(port->GetDataContainer()->GetTypeName(), "long");
    EXPECT_EQ(SPropertyList::GetLong(port), 1051);
}

TEST_F(PropListSerial, NestedListInsideAPropertyValue) {
    const std::string bytes = Bytes("70 00 'property' 00 01 71 00 'long' 00 05 00 00 00 00 00 00 00 00 00 00 00");
    auto q = Make("long", "q");
    q->SetLongUnlocked(5);
    auto p = std::make_shared<SPropertyList>(std::make_shared<dez::CPLDataContainer>(q), "p");
    EXPECT_EQ(Saved(p), bytes);

    auto back = Loaded(bytes);
    auto* held = dynamic_cast<dez::CPLDataContainer*>(back->GetDataContainer().get());
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->GetList());
    EXPECT_EQ(held->GetList()->GetName(), "q");
    EXPECT_EQ(held->GetLong(), 5);
    EXPECT_EQ(back->GetPropertiesCount(), 0u);
}

TEST_F(PropListSerial, KeyDiffersFromNameAndUnnamedListsGetNames) {
    auto root = Make("branch", "r");
    root->AddProperty("k", Make("bool", "n"));
    EXPECT_EQ(Saved(root), Bytes("'r' 00 'branch' 00 00 01 00 00 00 'k' 00 'n' 00 'bool' 00 00 00 00 00 00"));
    auto back = Loaded(Saved(root));
    auto child = back->FindProperty("k");
    ASSERT_TRUE(child);
    EXPECT_EQ(child->GetName(), "n");
    EXPECT_FALSE(back->FindProperty("n"));

    auto unnamed = Make("void", "");
    const std::string bytes = Saved(unnamed);
    const std::string name = unnamed->PeekName();
    ASSERT_EQ(name.size(), 10u);
    EXPECT_EQ(bytes, name + Bytes("00 'void' 00 00 00 00 00 00"));
}

TEST_F(PropListSerial, ChildrenOutOfOrderOrRepeatedAreStoredByKey) {
    // Keys b, a, b: the later b replaces the first, and saving gives key order.
    const std::string bytes = Bytes(
        "'r' 00 'branch' 00 00 03 00 00 00 "
        "'b' 00 'x' 00 'long' 00 01 00 00 00 00 00 00 00 "
        "'a' 00 'y' 00 'long' 00 02 00 00 00 00 00 00 00 "
        "'b' 00 'z' 00 'long' 00 03 00 00 00 00 00 00 00");
    auto back = Loaded(bytes);
    ASSERT_EQ(back->GetPropertiesCount(), 2u);
    EXPECT_EQ(back->FindProperty("a")->GetName(), "y");
    EXPECT_EQ(back->FindProperty("b")->GetName(), "z");
    EXPECT_EQ(SPropertyList::GetLong(back->FindProperty("b")), 3);
    EXPECT_EQ(Saved(back), Bytes("'r' 00 'branch' 00 00 02 00 00 00 "
                                 "'a' 00 'y' 00 'long' 00 02 00 00 00 00 00 00 00 "
                                 "'b' 00 'z' 00 'long' 00 03 00 00 00 00 00 00 00"));

    // Adding the last key again, or one before it, replaces; a new key in
    // the middle goes to its place.
    auto list = Make("branch", "r");
    list->AddLongProperty("a", 1);
    list->AddLongProperty("c", 2);
    list->AddLongProperty("c", 3);
    list->AddLongProperty("b", 4);
    list->AddLongProperty("a", 5);
    std::string order;
    for (const auto& [key, child] : list->GetChildren())
        order += key + "=" + child->ToString() + " ";
    EXPECT_EQ(order, "a=5 b=4 c=3 ");
}

TEST_F(PropListSerial, WideListsRoundTripInKeyOrder) {
    // Children added out of key order are written, and read back, in key order.
    auto list = Make("branch", "w");
    for (char key = 'j'; key >= 'a'; --key)
        list->AddLongProperty(std::string(1, key), key - 'a' + 1);
    list->AddProperty("e", Make("void", "v"));
    const std::string bytes = Bytes(
        "'w' 00 'branch' 00 00 0A 00 00 00 "
        "'a' 00 'a' 00 'long' 00 01 00 00 00 00 00 00 00 "
        "'b' 00 'b' 00 'long' 00 02 00 00 00 00 00 00 00 "
        "'c' 00 'c' 00 'long' 00 03 00 00 00 00 00 00 00 "
        "'d' 00 'd' 00 'long' 00 04 00 00 00 00 00 00 00 "
        "'e' 00 'v' 00 'void' 00 00 00 00 00 00 "
        "'f' 00 'f' 00 'long' 00 06 00 00 00 00 00 00 00 "
        "'g' 00 'g' 00 'long' 00 07 00 00 00 00 00 00 00 "
        "'h' 00 'h' 00 'long' 00 08 00 00 00 00 00 00 00 "
        "'i' 00 'i' 00 'long' 00 09 00 00 00 00 00 00 00 "
        "'j' 00 'j' 00 'long' 00 0A 00 00 00 00 00 00 00");
    EXPECT_EQ(Saved(list), bytes);
    EXPECT_EQ(Saved(Loaded(bytes)), bytes);
}

TEST_F(PropListSerial, PropertyAndPointerContainers) {
    dez::CPLDataContainer empty;
    EXPECT_EQ(values_test::Form(empty), Bytes("00"));
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_EQ(empty.ToString(), "");

    // Reading the byte 0 keeps a list held before.
    auto held = Make("long", "h");
    dez::CPLDataContainer c(held);
    EXPECT_EQ(values_test::ReadForm(c, Bytes("00")), 1u);
    EXPECT_EQ(c.GetList(), held);

    // A pointer writes the referenced list in full; reading makes a copy.
    held->SetLongUnlocked(9);
    dez::CPLPointerDataContainer pointer(held);
    EXPECT_EQ(values_test::Form(pointer), Bytes("01 'h' 00 'long' 00 09 00 00 00 00 00 00 00"));
    dez::CPLPointerDataContainer read;
    values_test::ReadForm(read, values_test::Form(pointer));
    ASSERT_TRUE(read.GetList());
    EXPECT_NE(read.GetList(), held);
    EXPECT_EQ(read.GetLong(), 9);

    // Assign into an empty pointer makes a variant list from the text.
    auto seven = values_test::Make("long");
    seven->SetLong(7);
    dez::CPLPointerDataContainer target;
    EXPECT_TRUE(target.Assign(*seven));
    ASSERT_TRUE(target.GetList());
    EXPECT_STREQ(target.GetList()->GetDataContainer()->GetTypeName(), "variant");
    EXPECT_EQ(target.ToString(), "7");

    // The factory makes both.
    EXPECT_STREQ(values_test::Make("property")->GetTypeName(), "property");
    EXPECT_STREQ(values_test::Make("pointer")->GetTypeName(), "pointer");
}

TEST_F(PropListSerial, ClassTypedRecordsKeepTheirClassName) {
    // Until the class layer comes, an object of a class that is no data
    // type is a list valued by a type container named by the class.
    const std::string bytes = Bytes("'o' 00 'CPoint' 00 'long' 00 03 00 00 00 00 00 00 00");
    auto object = Loaded(bytes);
    EXPECT_STREQ(object->GetDataContainer()->GetTypeName(), "CPoint");
    EXPECT_EQ(object->GetDataContainer()->GetLong(), 3);
    EXPECT_EQ(Saved(object), bytes);
}

TEST_F(PropListSerial, OutsideBytesFailClearly) {
    struct Case {
        std::string bytes;
        std::string text;
        uint32_t code;
    };
    const Case cases[] = {
        {Bytes("'cfg'"), "Invalid deserialization", 1},                     // name without NUL
        {Bytes("'cfg' 00 'branch' 00 00 01 00"), "Invalid deserialization", 1}, // short count
        {Bytes("'c' 00 'branch' 00 00 01 CA 9A 3B"), "Unrealistic buffer size 1000000001", 531},
        {Bytes("'c' 00 'branch' 00 00 05 00 00 00 'k' 00"), "Invalid deserialization", 1}, // children missing
        {Bytes("'c' 00 'long' 00 01 02"), "Invalid deserialization", 1},                 // short value
        {Bytes("'c' 00 'property' 00 01 'q' 00"), "Invalid deserialization", 1},         // held list cut
    };
    for (const auto& c : cases) {
        uint32_t code = 0;
        EXPECT_EQ(ThrownText([&] { Loaded(c.bytes); }, &code), c.text) << c.text;
        EXPECT_EQ(code, c.code);
    }
    // Within an explicit end, bytes after it are not looked at.
    dez::serial::CSerialWindow window(kCfg.data(), kCfg.size() - 1);
    auto cursor = reinterpret_cast<dez::serial::TReadPtr>(kCfg.data());
    EXPECT_EQ(ThrownText([&] { SPropertyList::Load(cursor, &window); }), "Invalid deserialization");
    // LoadFrom passes its owner on as well.
    auto into = Make("branch", "x");
    cursor = reinterpret_cast<dez::serial::TReadPtr>(kCfg.data());
    EXPECT_EQ(ThrownText([&] { SPropertyList::LoadFrom(cursor, *into, &window); }), "Invalid deserialization");
}

std::string Nested(int levels, const char* type) {
    // levels records, each holding the next as its value ("property") or
    // as its only child ("branch").
    std::string bytes;
    const bool inValue = std::string(type) == "property";
    for (int i = 0; i < levels; ++i) {
        bytes += Bytes("'n' 00");
        if (inValue) {
            bytes += Bytes("'property' 00 01");
        } else {
            bytes += Bytes("'branch' 00 00 01 00 00 00 'k' 00");
        }
    }
    bytes += Bytes("'n' 00 'void' 00 00 00 00 00 00");
    for (int i = 0; i < levels && inValue; ++i)
        bytes += Bytes("00 00 00 00");
    return bytes;
}

TEST_F(PropListSerial, NestingDepthIsCapped) {
    for (const char* type : {"branch", "property"}) {
        EXPECT_NO_THROW(Loaded(Nested(998, type))) << type;
        EXPECT_EQ(ThrownText([&] { Loaded(Nested(1000, type)); }), "Invalid deserialization") << type;
        EXPECT_EQ(ThrownText([&] { Loaded(Nested(5000, type)); }), "Invalid deserialization") << type;
    }
}

TEST_F(PropListSerial, SavingAListThatHoldsItselfFails) {
    auto self = Make("pointer", "loop");
    dynamic_cast<dez::CPLDataContainer&>(*self->GetDataContainer()).SetList(self);
    QBuffer buffer;
    EXPECT_EQ(ThrownText([&] { SPropertyList::Save(*self, buffer); }),
              "Cannot save a property list that contains itself");
    // Breaking the loop (it also keeps the list alive) lets it be saved.
    dynamic_cast<dez::CPLDataContainer&>(*self->GetDataContainer()).SetList(nullptr);
    EXPECT_EQ(Saved(self), Bytes("'loop' 00 'pointer' 00 00 00 00 00 00"));
    // The same list twice side by side is no loop.
    auto shared = Make("long", "s");
    auto root = Make("branch", "r");
    root->AddProperty("a", shared);
    root->AddProperty("b", shared);
    EXPECT_EQ(Loaded(Saved(root))->GetPropertiesCount(), 2u);
}

TEST_F(PropListSerial, AValueLoopAnswersAsWithoutAList) {
    // a's value holds a itself: asking goes round once.
    auto a = Make("pointer", "a");
    auto value = a->GetDataContainer();
    auto& pa = dynamic_cast<dez::CPLDataContainer&>(*value);
    pa.SetList(a);
    EXPECT_EQ(pa.ToString(), "");
    EXPECT_EQ(a->ToString(), "");
    EXPECT_EQ(pa.GetLong(), 0);
    EXPECT_EQ(pa.GetDouble(), 0.0);
    EXPECT_FALSE(pa.GetBool());
    EXPECT_EQ(pa.GetTime(), 0);
    EXPECT_TRUE(pa.IsEmpty());
    // Setters and Assign find no value to change; the loop stays as it was.
    auto counter = std::make_shared<CCounter>();
    a->AttachValueChangeTrace(counter, false);
    pa.SetLong(5);
    pa.FromString("x");
    pa.Clear();
    auto seven = values_test::Make("long");
    seven->SetLong(7);
    EXPECT_TRUE(pa.Assign(*seven));
    EXPECT_TRUE(pa == pa);
    EXPECT_EQ(pa.GetList(), a);
    EXPECT_EQ(counter->calls, 0);
    EXPECT_EQ(SPropertyList::ResolvePointer(a), a);
    QBuffer buffer;
    EXPECT_EQ(ThrownText([&] { SPropertyList::Save(*a, buffer); }),
              "Cannot save a property list that contains itself");
    // Held elsewhere, the same container answers with that list's value.
    auto b = Make("long", "b");
    SPropertyList::SetLong(b, 3);
    pa.SetList(b);
    EXPECT_EQ(pa.GetLong(), 3);
    EXPECT_EQ(a->ToString(), "3");
}

TEST_F(PropListSerial, LoadFromMergesIntoAnExistingList) {
    auto dst = Make("branch", "keep");
    dst->AddLongProperty("extra", 1);
    auto cursor = reinterpret_cast<dez::serial::TReadPtr>(kCfg.data());
    dez::serial::CSerialWindow window(kCfg.data(), kCfg.size());
    EXPECT_TRUE(SPropertyList::LoadFrom(cursor, *dst, &window));
    EXPECT_EQ(dst->GetName(), "keep");
    EXPECT_EQ(SPropertyList::GetLong(dst->FindProperty("port")), 1051);
    EXPECT_TRUE(dst->FindProperty("extra"));
}

} // namespace
} // namespace proplist_test
