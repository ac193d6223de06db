// SPDX-License-Identifier: MIT
#include "core/errors.h"

#include "support.h"

// Checks the error classes' messages, the text shown in the error box, and the number that waits
// in ioerror until it is raised. EFOpenError and EFCreateError build their message around a file
// name, EWriteError has a fixed one, and EInvalidOperation passes its text through. EInOutError
// picks its message by number. The pending number outlives a test case, so a case that sets it
// must leave it at 0.
TEST_CASE("errors: the messages of the file failures")
{
    CHECK(EFOpenError("kavor_l.dat").message() == "Cannot open file kavor_l.dat");
    CHECK(EFCreateError("kavor_l.dat").message() == "Cannot create file kavor_l.dat");
    CHECK(EWriteError().message() == "Stream write error");
    CHECK(std::string(EWriteError().what()) == "Stream write error");
    CHECK(EInvalidOperation("Text exceeds memo capacity").message() == "Text exceeds memo capacity");
}

TEST_CASE("errors: a text-file error's number decides its message")
{
    struct Row
    {
        int number;
        const char *message;
    };
    // A number with no text of its own falls back to "I/O error" and the number, sign included.
    // 103 lies between the named 101 and 106, so a lookup by range would show up here.
    const Row rows[] = {
        {2, "File not found"},
        {3, "Invalid filename"},
        {4, "Too many open files"},
        {5, "File access denied"},
        {100, "Read beyond end of file"},
        {101, "Disk full"},
        {106, "Invalid numeric input"},
        {28, "I/O error 28"},
        {32, "I/O error 32"},
        {112, "I/O error 112"},
        {103, "I/O error 103"},
        {-1, "I/O error -1"},
    };
    for (const Row &row : rows) {
        CAPTURE(row.number);
        const EInOutError failure(row.number);
        CHECK(failure.message() == row.message);
        // The number stays readable even where the message no longer contains it.
        CHECK(failure.errorCode == row.number);
    }
}

TEST_CASE("errors: the error box appends a full stop after a character above it")
{
    struct Row
    {
        const char *name;
        std::string message;
        std::string shown;
    };
    // The last byte is compared with the full stop, 0x2e: the comma (0x2c) and the blank (0x20)
    // lie below, the slash (0x2f) just above. The final í ends in a UTF-8 byte over 0x7f, which
    // must count as above although a signed char holds it as negative.
    const Row rows[] = {
        {"empty stays empty", "", ""},
        {"letter", "Stream write error", "Stream write error."},
        {"digit", "I/O error 28", "I/O error 28."},
        {"full stop itself", "Konec.", "Konec."},
        {"comma is below", "a,", "a,"},
        {"blank is below", "a ", "a "},
        {"slash is above", "a/", "a/."},
        {"Czech letter at the end", "Úprava textu aktivní", "Úprava textu aktivní."},
    };
    for (const Row &row : rows) {
        INFO(doctest::String(row.name));
        CHECK(errorBoxText(row.message) == row.shown);
    }
}

TEST_CASE("errors: a pending error is raised once, by check alone")
{
    // A number left behind by an earlier case would make the next line throw outside the try
    // block.
    REQUIRE(ioerror::pending() == 0);
    ioerror::check(); // nothing pending: nothing thrown
    ioerror::pending() = 106;
    try {
        ioerror::check();
        // FAIL leaves by an exception of doctest's own, which the handler below does not catch, so
        // a missing throw is reported as such.
        FAIL("check did not throw");
    } catch (const EInOutError &failure) {
        CHECK(failure.errorCode == 106);
    }
    CHECK(ioerror::pending() == 0);
    CHECK_NOTHROW(ioerror::check());
}
