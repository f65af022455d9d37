/*
 * Checks CError, a text with a numeric code, and CErrorArg, the parameter through which a callee
 * reports failure. A CErrorArg writes either into the caller's CError or, when built from nullptr,
 * into an object it creates on demand. The setters shown return false, so a callee can end with
 * return err.SetError(...). Also covers CVirtualObject's non-owning reference and CException as a
 * std::exception.
 */
#include <gtest/gtest.h>

#include "foundation/core/error.h"
#include "foundation/core/exception.h"

namespace {

// Takes the CErrorArg by value, built either from a caller's CError or from nullptr, and passes on
// SetError's false.
bool Fail(dez::CErrorArg err, const char* text, uint32_t code) { return err.SetError(text, code); }

TEST(Error, SettersReturnFalseAlways) {
    dez::CError e;
    EXPECT_FALSE(e.SetError("x", 0));
    EXPECT_EQ(e.GetCode(), 0u);
    EXPECT_STREQ(e.GetText(), "x");
    dez::CError other("boom", 7);
    EXPECT_FALSE(e.SetErrorFrom(other));
    EXPECT_EQ(e, other);
    e.Clear();
    EXPECT_EQ(e.GetCode(), 0u);
    EXPECT_STREQ(e.GetText(), "");
}

// Equality needs the same text, compared with case, and the same code.
TEST(Error, EqualityIsCaseSensitiveAndNeedsEqualCodes) {
    EXPECT_FALSE(dez::CError("Abc", 1) == dez::CError("abc", 1));
    EXPECT_FALSE(dez::CError("abc", 1) == dez::CError("abc", 2));
    EXPECT_TRUE(dez::CError("abc", 2) == dez::CError("abc", 2));
}

TEST(ErrorArg, OverCallersErrorWritesThrough) {
    dez::CError mine;
    EXPECT_FALSE(Fail(mine, "bad", 5));
    EXPECT_EQ(mine.GetCode(), 5u);
    EXPECT_STREQ(mine.GetText(), "bad");
}

// With no caller object, the arg reports OK and an empty text until the first SetError. That call
// creates the object, and every later GetObject call returns it.
TEST(ErrorArg, OverNoErrorCreatesOneOnDemand) {
    dez::CErrorArg arg(static_cast<dez::CError*>(nullptr));
    EXPECT_TRUE(arg.IsOk());
    EXPECT_STREQ(arg.GetErrorText(), "");
    EXPECT_FALSE(arg.HasObject());
    arg.SetError("hidden", 3);
    EXPECT_FALSE(arg.IsOk());
    EXPECT_STREQ(arg.GetErrorText(), "hidden");
    // The same object is returned from then on.
    EXPECT_EQ(&arg.GetObject(), &arg.GetObject());
    // A call without an argument also accepts the write.
    EXPECT_FALSE(Fail(nullptr, "dropped", 1));
}

// A holder built from a pointer refers to that object without owning it. A copy of the holder
// points at the same CError, and the object keeps the change after both holders end.
TEST(VirtualObject, ReferredObjectSurvivesHolder) {
    dez::CError mine("keep", 9);
    {
        dez::CVirtualObject<dez::CError> holder(&mine);
        holder.GetObject().Set("changed", 9);
        dez::CVirtualObject<dez::CError> second(holder);
        EXPECT_EQ(&second.GetObject(), &mine);
    }
    EXPECT_STREQ(mine.GetText(), "changed");
}

// CException can be caught as std::exception. what() gives its text, and the code is still
// reachable after a dynamic_cast.
TEST(Exception, CaughtAsStdExceptionKeepsText) {
    try {
        throw dez::CException("went wrong", 42);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "went wrong");
        auto* ce = dynamic_cast<const dez::CException*>(&e);
        ASSERT_NE(ce, nullptr);
        EXPECT_EQ(ce->GetCode(), 42u);
    }
}

} // namespace
