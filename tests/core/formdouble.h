// SPDX-License-Identifier: MIT
#pragma once

// A test double of the toolkit and of the two files, for driving the core's TForm1 as the
// window would: it remembers what the form set, shows boxes by recording their texts (and lets
// a test act while one is open, as its nested event loop would), keeps a clock the test moves,
// and ends a test's run where the program would end.

#include "core/errors.h"
#include "core/formview.h"
#include "core/layout.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Thrown by the double's immediate exit: the program ended here. Not a std::exception, so no
// guard of the form can take it for a failure.
struct ProgramEnded
{
};

class ViewDouble : public FormView
{
public:
    ViewDouble()
    {
        for (const layout::Entry &entry : layout::components) {
            visible[entry.component] = entry.visibleAtStart;
            reachable[entry.component] = entry.tabOrder != layout::noTabStop;
            isDefault[entry.component] = entry.isDefault;
        }
    }

    std::size_t capacity = 64;
    std::string memo = "Memo1\r\n";
    int memoReplaced = 0; // how often the memo's text was replaced: the caret went each time
    bool readOnly = true;
    std::map<layout::Component, bool> visible;
    std::map<layout::Component, bool> reachable;
    std::map<layout::Component, bool> isDefault;
    bool checked = false;
    // Reports a change of the check box the way a toolkit whose signal fires on every change
    // does; the form must ignore it.
    std::function<void()> onCheckedChanged;

    std::chrono::steady_clock::time_point clock{};
    std::optional<std::chrono::milliseconds> scheduled; // the timer event asked for, if any
    bool refuseTimers = false;

    std::vector<std::string> errorBoxes;
    std::vector<std::u16string> aboutBoxes;
    int boxesOpen = 0;
    // Runs inside an error box, as its nested event loop delivers events meanwhile.
    std::function<void()> whileErrorBoxOpen;
    std::function<void()> whileAboutOpen;
    bool exited = false;

    std::size_t memoCapacity() const override { return capacity; }
    std::string memoFileBytes() const override { return memo; }
    bool memoHoldsFileBytes(std::string_view bytes) const override { return memo == bytes; }
    void setMemoFileBytes(std::string bytes) override
    {
        bytes = bytes.substr(0, bytes.find('\0'));
        if (bytes.size() > capacity)
            throw EInvalidOperation("Text exceeds memo capacity");
        memo = std::move(bytes);
        ++memoReplaced;
    }
    void setMemoReadOnly(bool value) override { readOnly = value; }
    void setVisible(layout::Component control, bool value) override { visible[control] = value; }
    void setKeyboardReach(layout::Component control, bool value) override { reachable[control] = value; }
    void setDefaultButton(layout::Component button, bool value) override { isDefault[button] = value; }
    bool isChecked() const override { return checked; }
    void setChecked(bool value) override
    {
        const bool changed = checked != value;
        checked = value;
        if (changed && onCheckedChanged)
            onCheckedChanged();
    }
    std::chrono::steady_clock::time_point now() const override { return clock; }
    bool scheduleTimer(std::chrono::milliseconds delay) override
    {
        if (refuseTimers)
            return false;
        scheduled = delay;
        return true;
    }
    void showErrorBox(std::string_view text) override
    {
        errorBoxes.emplace_back(text);
        ++boxesOpen;
        struct Close
        {
            int &open;
            ~Close() { --open; }
        } close{boxesOpen};
        if (whileErrorBoxOpen)
            whileErrorBoxOpen();
    }
    void showAbout(std::u16string_view text) override
    {
        aboutBoxes.emplace_back(text);
        if (whileAboutOpen)
            whileAboutOpen();
    }
    [[noreturn]] void immediateExit() override
    {
        exited = true;
        throw ProgramEnded{};
    }

    // Lets the clock run on until the event the form asked for, or by `after` when given.
    // Returns whether an event was due to come then.
    bool passTime(std::optional<std::chrono::milliseconds> after = std::nullopt)
    {
        if (!scheduled)
            return false;
        const auto delay = after ? *after : *scheduled;
        clock += delay;
        if (delay < *scheduled) {
            *scheduled -= delay;
            return false;
        }
        scheduled.reset();
        return true;
    }
};

// The two files, in memory. A missing file is std::nullopt; a failure a test wants is set as the
// exception the real file would throw.
class FilesDouble : public FormFiles
{
public:
    std::optional<std::string> note = std::string("Nazdar\r\n");
    std::optional<std::string> setting = std::string("0\r\n");
    // The flag a setting file spells; when not given, the setting's first character decides.
    std::function<void()> failRead;    // throws for a setting file that cannot be read
    std::function<void()> failRewrite; // throws for a setting file that cannot be rewritten
    std::function<void()> failSave;    // throws for a note file that cannot be saved
    int rewrites = 0;
    int saves = 0;

    std::string loadNote(std::size_t readLimit) override
    {
        if (!note)
            throw EFOpenError("kavor_l.dat");
        return note->substr(0, readLimit + 1);
    }
    void saveNote(std::string_view bytes) override
    {
        if (failSave)
            failSave();
        note = std::string(bytes);
        ++saves;
    }
    int readAutoCloseFlag() override
    {
        if (failRead)
            failRead();
        if (!setting)
            throw EInOutError(ioerror::fileNotFound);
        return setting->empty() ? 0 : (*setting)[0] - '0';
    }
    void writeAutoCloseFlag(bool ticked) override
    {
        ++rewrites;
        if (failRewrite)
            failRewrite();
        setting = ticked ? "1\r\n" : "0\r\n";
    }
};
