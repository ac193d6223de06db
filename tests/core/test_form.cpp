// SPDX-License-Identifier: MIT
#include "core/texts.h"
#include "core/unit1.h"

#include "formdouble.h"
#include "support.h"

#include <optional>

using layout::Component;
using namespace std::chrono_literals;

namespace {

// One run of the program on the doubles: the files as a start finds them, then the window.
struct Run
{
    // The form keeps working on these two doubles, so they are declared before it: members are
    // destroyed in reverse order, and the form goes first.
    ViewDouble view;
    FilesDouble files;
    // Empty until start(), so that a test can change the files, the timer refusal or the callbacks
    // before the form first sees them.
    std::optional<TForm1> form;

    // Construction and create() are separate steps: by the time create() runs, the optional
    // already holds the form, and a callback that fires during the start can reach it through
    // run.form.
    TForm1 &start()
    {
        form.emplace(view, files);
        form->create();
        return *form;
    }

    // Not the plain opposite of inNormalMode(): if only some of the controls were switched, both
    // would return false, so a half-finished change of mode fails whichever check a test makes.
    // The maps are filled for the laid-out components by ViewDouble's constructor, and at() throws
    // for one that is absent instead of adding it.
    bool inEditMode() const
    {
        return !view.readOnly && view.visible.at(Component::Button1) && view.visible.at(Component::Button2) &&
               view.visible.at(Component::Label2);
    }
    bool inNormalMode() const
    {
        return view.readOnly && !view.visible.at(Component::Button1) && !view.visible.at(Component::Button2) &&
               !view.visible.at(Component::Label2);
    }
    // The bitmap buttons the keyboard reaches, and whether " OK" is the default button.
    bool keyboardAsInNormalMode() const
    {
        return view.reachable.at(Component::BitBtn1) && view.reachable.at(Component::BitBtn2) &&
               view.reachable.at(Component::BitBtn3) && view.isDefault.at(Component::BitBtn1);
    }
    // Needs all four to be off; a single bitmap button still in reach, or " OK" still the default,
    // makes it false.
    bool coveredOutOfReach() const
    {
        return !view.reachable.at(Component::BitBtn1) && !view.reachable.at(Component::BitBtn2) &&
               !view.reachable.at(Component::BitBtn3) && !view.isDefault.at(Component::BitBtn1);
    }
};

// A failure to assign to one of the files' fail hooks. The code is captured by value, so the hook
// outlives this call and throws a fresh exception each time it runs.
std::function<void()> throwing(int ioError)
{
    return [ioError] { throw EInOutError(ioError); };
}

} // namespace

// create() is left out on purpose here: the constructor alone has to set Form1, and leaving the
// inner block destroys the form, which has to clear it.
TEST_CASE("form: Form1 refers to the form from its construction on, and to nothing after it")
{
    {
        Run run;
        run.form.emplace(run.view, run.files);
        CHECK(Form1 == &*run.form);
    }
    CHECK(Form1 == nullptr);
}

TEST_CASE("form: what a start does with the note and the setting file")
{
    struct Row
    {
        const char *name;
        std::optional<std::string> note;
        std::optional<std::string> setting;
        // An empty function means that the rewrite succeeds, as the double calls the hook only
        // when one is set.
        std::function<void()> failRewrite;
        bool refuseTimers;
        std::vector<std::string> boxes;
        std::string memo;
        bool ticked;
        bool armed;
        // Counts attempts, not successes: the double increments before it runs the failure hook,
        // which is why the row with the failing rewrite still expects 1.
        int rewrites;
    };
    const std::string note = "Nazdar\r\n";
    // Flag 2 stays idle, so only 1 counts as ticked, not every non-zero value. The last two rows
    // fix the order of a ticked start: the box is ticked first, then the file is rewritten, then
    // the timer is asked for. A failed rewrite therefore leaves nothing armed, while a refused
    // timer comes after a rewrite that has been done.
    const Row rows[] = {
        {"flag 0: idle", note, "0\r\n", {}, false, {}, note, false, false, 0},
        {"flag 2: idle", note, "2\r\n", {}, false, {}, note, false, false, 0},
        {"flag 1: ticked, rewritten, armed", note, "1\r\n", {}, false, {}, note, true, true, 1},
        {"no note file: setting file unread, nothing armed",
         std::nullopt,
         "1\r\n",
         {},
         false,
         {"Cannot open file kavor_l.dat."},
         "Memo1\r\n",
         false,
         false,
         0},
        {"no setting file", note, std::nullopt, {}, false, {"File not found."}, note, false, false, 0},
        {"flag 1, the rewrite fails: ticked, not armed, one box",
         note,
         "1\r\n",
         throwing(ioerror::accessDenied),
         false,
         {"File access denied."},
         note,
         true,
         false,
         1},
        {"flag 1, no timer: ticked and rewritten, not armed",
         note,
         "1\r\n",
         {},
         true,
         {"Not enough timers available."},
         note,
         true,
         false,
         1},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        Run run;
        run.files.note = row.note;
        run.files.setting = row.setting;
        run.files.failRewrite = row.failRewrite;
        run.view.refuseTimers = row.refuseTimers;
        // A toolkit that reports every change of the box, the form's own included.
        run.view.onCheckedChanged = [&] { run.form->checkBoxChanged(); };
        run.start();
        CHECK(run.view.errorBoxes == row.boxes);
        CHECK(run.view.memo == row.memo);
        CHECK(run.view.checked == row.ticked);
        CHECK(run.view.scheduled.has_value() == row.armed);
        CHECK(run.files.rewrites == row.rewrites);
        CHECK(run.inNormalMode());
        CHECK(run.keyboardAsInNormalMode());
    }
}

TEST_CASE("form: a note beyond the memo's capacity, or one the process cannot hold, fails the load")
{
    Run run;
    // One byte over: 65 with the double's capacity of 64. The file double returns up to readLimit
    // + 1 bytes, so with a limit of 64 such a note still arrives visibly too long instead of being
    // cut to a length that fits.
    run.files.note = std::string(run.view.capacity + 1, 'x');
    run.start();
    CHECK(run.view.errorBoxes == std::vector<std::string>{"Text exceeds memo capacity."});
    CHECK(run.view.memo == "Memo1\r\n");

    Run starved;
    starved.files.failRead = [] { FAIL("the setting file is read after a failed load"); };
    // Running out of memory while loading is reported with the capacity text, unlike a
    // std::bad_alloc from a save, which gives "Out of memory."
    struct NoMemory : FilesDouble
    {
        std::string loadNote(std::size_t) override { throw std::bad_alloc(); }
    } files;
    TForm1 form(starved.view, files);
    form.create();
    CHECK(starved.view.errorBoxes == std::vector<std::string>{"Text exceeds memo capacity."});
}

TEST_CASE("form: edit mode and back")
{
    // doctest runs the whole case again for each SUBCASE, so every branch below begins with a
    // fresh run that has just entered edit mode.
    Run run;
    TForm1 &form = run.start();

    form.click(Component::BitBtn2);
    CHECK(run.inEditMode());
    CHECK(run.coveredOutOfReach());
    // The one replacement is the load at the start; entering edit mode must not set the text
    // again, as that would lose the caret.
    CHECK(run.view.memoReplaced == 1);
    CHECK(run.files.saves == 0);

    SUBCASE("the edit button again changes nothing")
    {
        form.click(Component::BitBtn2);
        CHECK(run.inEditMode());
        CHECK(run.coveredOutOfReach());
        CHECK(run.view.errorBoxes.empty());
    }
    SUBCASE("a save writes what the memo holds and returns to normal mode")
    {
        run.view.memo = "nový\r\ntext";
        form.click(Component::Button1);
        CHECK(run.files.note == "nový\r\ntext");
        CHECK(run.inNormalMode());
        CHECK(run.keyboardAsInNormalMode());
    }
    SUBCASE("a failed save stays in edit mode with the memo unchanged")
    {
        run.view.memo = "nový";
        run.files.failSave = [] { throw EFCreateError("kavor_l.dat"); };
        form.click(Component::Button1);
        CHECK(run.view.errorBoxes == std::vector<std::string>{"Cannot create file kavor_l.dat."});
        CHECK(run.inEditMode());
        CHECK(run.coveredOutOfReach());
        CHECK(run.view.memo == "nový");
        CHECK(run.files.note == "Nazdar\r\n");
    }
    SUBCASE("Storno reads the file again")
    {
        run.view.memo = "rozepsáno";
        // The file now differs from both the edit and the text loaded at the start, so only a new
        // read can give the expected memo.
        run.files.note = "jiný\r\n";
        form.click(Component::Button2);
        CHECK(run.view.memo == "jiný\r\n");
        CHECK(run.inNormalMode());
        CHECK(run.keyboardAsInNormalMode());
    }
    SUBCASE("Storno on an unchanged note leaves the memo, and its caret, alone")
    {
        form.click(Component::Button2);
        // The double counts every successful replacement, even by an equal text. A count still at
        // 1 means that the form found the file's bytes already in the memo and did not set them.
        CHECK(run.view.memoReplaced == 1);
        CHECK(run.inNormalMode());
    }
    SUBCASE("Storno with the note file gone keeps the edit")
    {
        run.view.memo = "rozepsáno";
        // Loading has to succeed before the mode changes; otherwise the user's unsaved text would
        // be lost, or locked in a read-only memo.
        run.files.note.reset();
        form.click(Component::Button2);
        CHECK(run.view.errorBoxes == std::vector<std::string>{"Cannot open file kavor_l.dat."});
        CHECK(run.view.memo == "rozepsáno");
        CHECK(run.inEditMode());
        CHECK(run.coveredOutOfReach());
    }
    SUBCASE("Storno with a note beyond the capacity keeps the edit")
    {
        run.files.note = std::string(run.view.capacity + 1, 'x');
        form.click(Component::Button2);
        CHECK(run.view.errorBoxes == std::vector<std::string>{"Text exceeds memo capacity."});
        CHECK(run.inEditMode());
    }
}

TEST_CASE("form: after a failed start a save writes the placeholder")
{
    Run run;
    run.files.note.reset();
    TForm1 &form = run.start();
    form.click(Component::BitBtn2);
    form.click(Component::Button1);
    // The memo never received a note, so it still holds its initial text, and the save creates the
    // missing file from that.
    CHECK(run.files.note == "Memo1\r\n");
    CHECK(run.inNormalMode());
}

TEST_CASE("form: OK ends the program at once, in either mode, and touches no file")
{
    for (const bool editing : {false, true}) {
        CAPTURE(editing);
        Run run;
        TForm1 &form = run.start();
        if (editing) {
            form.click(Component::BitBtn2);
            run.view.memo = "neuloženo";
        }
        // ProgramEnded is not a std::exception, so it passes through the form's guard and reaches
        // this check where the real program would simply be gone.
        CHECK_THROWS_AS(form.click(Component::BitBtn1), ProgramEnded);
        CHECK(run.files.saves == 0);
        CHECK(run.files.rewrites == 0);
        CHECK(run.files.note == "Nazdar\r\n");
    }
}

TEST_CASE("form: the about message changes nothing")
{
    Run run;
    TForm1 &form = run.start();
    form.click(Component::BitBtn2);
    run.view.memo = "rozepsáno";
    form.click(Component::BitBtn3);
    REQUIRE(run.view.aboutBoxes.size() == 1);
    CHECK(run.view.aboutBoxes[0] == std::u16string(texts::about));
    CHECK(run.inEditMode());
    CHECK(run.view.memo == "rozepsáno");
    CHECK(run.files.saves + run.files.rewrites == 0);
}

TEST_CASE("form: every change of the box rewrites the setting file; a click never touches the timer")
{
    for (const bool armed : {false, true}) {
        CAPTURE(armed);
        Run run;
        run.files.setting = armed ? "1\r\n" : "0\r\n";
        TForm1 &form = run.start();
        const int atStart = run.files.rewrites;
        // The box starts out equal to armed, so each of the three steps is a real change: for an
        // armed start they are off, on, off.
        for (const bool ticked : {!armed, armed, !armed}) {
            run.view.checked = ticked;
            form.checkBoxChanged();
            CHECK(run.files.setting == (ticked ? "1\r\n" : "0\r\n"));
        }
        // An armed start has already rewritten the file once, so the totals are 4 when armed and 3
        // when not.
        CHECK(run.files.rewrites == atStart + 3);
        // Unticking does not cancel a timer that is running, and ticking does not start one; only
        // the start decides.
        CHECK(run.view.scheduled.has_value() == armed);
    }
}

TEST_CASE("form: a failed rewrite on a click is reported and the box keeps its state")
{
    Run run;
    TForm1 &form = run.start();
    run.files.failRewrite = throwing(ioerror::accessDenied);
    run.view.checked = true;
    form.checkBoxChanged();
    CHECK(run.view.errorBoxes == std::vector<std::string>{"File access denied."});
    CHECK(run.view.checked);
    CHECK(!run.view.scheduled);
}

TEST_CASE("form: the tick rewrites the setting file from the box, then ends the program")
{
    for (const bool ticked : {true, false}) {
        CAPTURE(ticked);
        Run run;
        run.files.setting = "1\r\n";
        TForm1 &form = run.start();
        form.click(Component::BitBtn2); // unsaved edits do not hold the program
        run.view.checked = ticked;
        form.checkBoxChanged();
        // passTime() only moves the clock and uses up the request; the test has to deliver the
        // event itself by calling timerEvent().
        REQUIRE(run.view.passTime());
        CHECK_THROWS_AS(form.timerEvent(), ProgramEnded);
        CHECK(run.files.setting == (ticked ? "1\r\n" : "0\r\n"));
        CHECK(run.files.saves == 0);
    }
}

TEST_CASE("form: the tick is never early")
{
    Run run;
    run.files.setting = "1\r\n";
    TForm1 &form = run.start();
    REQUIRE(run.view.scheduled == 10000ms);
    // The toolkit's timer comes 30 ms early: the form asks for the rest.
    run.view.passTime(9970ms);
    // passTime(9970ms) leaves 30 ms of the old request in the double. Clearing it makes sure that
    // the 30 ms checked below were asked for by the form.
    run.view.scheduled.reset();
    form.timerEvent();
    CHECK(run.view.scheduled == 30ms);
    CHECK(!run.view.exited);
    REQUIRE(run.view.passTime());
    CHECK_THROWS_AS(form.timerEvent(), ProgramEnded);
    CHECK(run.view.clock.time_since_epoch() == 10000ms);
}

TEST_CASE("form: the tick ends an about message that is open")
{
    Run run;
    run.files.setting = "1\r\n";
    TForm1 &form = run.start();
    // Runs inside showAbout(), itself inside click(), so the exit has to travel out through both
    // to reach the check below.
    run.view.whileAboutOpen = [&] {
        REQUIRE(run.view.passTime());
        form.timerEvent();
    };
    CHECK_THROWS_AS(form.click(Component::BitBtn3), ProgramEnded);
    CHECK(run.files.setting == "1\r\n");
}

TEST_CASE("form: a tick that comes while the last tick's box is open waits for it, then runs at once")
{
    Run run;
    run.files.setting = "1\r\n";
    TForm1 &form = run.start();
    // Set only after the start, whose own rewrite must succeed or the timer would not be armed at
    // all.
    run.files.failRewrite = throwing(ioerror::accessDenied);
    int ticksWhileOpen = 0;
    run.view.whileErrorBoxOpen = [&] {
        // Stays 1 for the second box too: the waiting tick runs after the first box has closed,
        // not nested inside it.
        CHECK(run.view.boxesOpen == 1);
        // Two more ticks come while the box is up: no second box, no rewrite meanwhile.
        const int rewrites = run.files.rewrites;
        for (int i = 0; i < 2; ++i) {
            // Holds only if the form has asked for its next event although a box is open.
            REQUIRE(run.view.passTime());
            form.timerEvent();
            ++ticksWhileOpen;
        }
        CHECK(run.files.rewrites == rewrites);
        // The user makes the file writable again before closing the second box.
        if (run.view.errorBoxes.size() == 2)
            run.files.failRewrite = {};
    };
    REQUIRE(run.view.passTime());
    CHECK_THROWS_AS(form.timerEvent(), ProgramEnded);
    // The first box, then the tick that waited failed once more in a box of its own, and the
    // tick that waited on that one succeeded.
    CHECK(run.view.errorBoxes == std::vector<std::string>{"File access denied.", "File access denied."});
    // Two ticks in each of two boxes. Each pair leaves a single retry behind, otherwise there
    // would be more boxes.
    CHECK(ticksWhileOpen == 4);
    CHECK(run.files.setting == "1\r\n");
}

TEST_CASE("form: a tick after a closed box tries again, and the timer keeps running")
{
    Run run;
    run.files.setting = "1\r\n";
    TForm1 &form = run.start();
    run.files.failRewrite = throwing(ioerror::accessDenied);
    REQUIRE(run.view.passTime());
    form.timerEvent();
    CHECK(run.view.errorBoxes.size() == 1);
    // The retry waits a full interval again, counted from the failed tick.
    REQUIRE(run.view.scheduled == 10000ms);
    REQUIRE(run.view.passTime());
    form.timerEvent();
    CHECK(run.view.errorBoxes.size() == 2);
    run.files.failRewrite = {};
    REQUIRE(run.view.passTime());
    CHECK_THROWS_AS(form.timerEvent(), ProgramEnded);
}

TEST_CASE("form: a timer event of a timer that was never started does nothing")
{
    Run run;
    TForm1 &form = run.start();
    form.timerEvent();
    CHECK(run.files.rewrites == 0);
    CHECK(!run.view.exited);
}

TEST_CASE("form: a handler is not entered again while its box is open")
{
    Run run;
    TForm1 &form = run.start();
    form.click(Component::BitBtn2);
    run.files.failSave = [] { throw EWriteError(); };
    // If the handler could be entered again, the save would fail again, open another box and click
    // again without end; a single recorded box shows that the inner click was dropped.
    run.view.whileErrorBoxOpen = [&] { form.click(Component::Button1); };
    form.click(Component::Button1);
    CHECK(run.view.errorBoxes == std::vector<std::string>{"Stream write error."});
    // Another handler still runs meanwhile.
    run.view.whileErrorBoxOpen = [&] { form.click(Component::BitBtn3); };
    // The same button works again once its box has closed: this click has to fail and open a box
    // for the callback to run at all.
    form.click(Component::Button1);
    CHECK(run.view.aboutBoxes.size() == 1);
}

TEST_CASE("form: the guard names failures that are not the program's own")
{
    struct Row
    {
        const char *name;
        std::function<void()> failure;
        std::string box;
    };
    // A standard failure shows its own what() text with a full stop added, as in "broken pipe"
    // becoming "broken pipe.". Out of memory needs a fixed text, because what std::bad_alloc says
    // depends on the standard library.
    const Row rows[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "Out of memory."},
        {"a standard failure", [] { throw std::runtime_error("broken pipe"); }, "broken pipe."},
        {"the program's own", [] { throw EWriteError(); }, "Stream write error."},
    };
    for (const Row &row : rows) {
        CAPTURE(row.name);
        Run run;
        TForm1 &form = run.start();
        form.click(Component::BitBtn2);
        run.files.failSave = row.failure;
        form.click(Component::Button1);
        CHECK(run.view.errorBoxes == std::vector<std::string>{row.box});
        CHECK(run.inEditMode());
    }
}
