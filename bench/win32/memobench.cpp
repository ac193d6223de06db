// SPDX-License-Identifier: MIT
// memobench - how long the memo takes to set a note and draw it once, beside a bare edit control
// of the same style, place and font, on the same notes, taking turns.
//
// Usage: memobench SHAPE PARAGRAPH BYTES RUNS
//   SHAPE      ordinary (Czech sentences) | words (Czech words a blank apart) | noblank (Czech
//              letters without a blank) | joined (100-letter words joined by 0x01) | short (x) |
//              asciiwords | asciinoblank | czechwords | joined:N (N-letter words joined by 0x01) |
//              sep:XX (100-letter words joined by byte XX) | hex:XXXX... (a repeated pattern of bytes)
//   PARAGRAPH  the length of each line in characters (ordinary: ignored, 73), or "max": the
//              longest line the memo takes in a note of this size
//   BYTES      the note's size in file form, or "one": a single line
// Prints one line: "PARAGRAPH BARE_MS MEMO_MS WORK" (medians of RUNS; MEMO_MS "refused" where the
// memo's gate refuses the note; WORK what the capacity's rule counts). Each run makes a new
// control, so nothing is left over from the one before.
#include "core/cp1250.h"
#include "core/errors.h"
#include "ui/win32/memo.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const std::string sentence = "P\xf8\xedli\x9a \x9elu\x9dou\xe8k\xfd k\xf9\xf2 \xfap\xecl \xef\xe1"
                             "belsk\xe9 \xf3"
                             "dy. Z\xedtra v 8:00 porada v zased\xe8"
                             "ce.";

// A line of this length from a pattern repeated.
std::string lineOf(const std::string &pattern, std::size_t length)
{
    std::string line;
    while (line.size() < length)
        line += pattern;
    line.resize(length);
    return line;
}

// Lines of the shape, CR LF between them, exactly bytes long.
std::string note(const std::string &shape, std::size_t paragraph, std::size_t bytes)
{
    std::string line;
    if (shape == "ordinary")
        line = sentence;
    else if (shape == "words")
        line = lineOf(sentence + " ", paragraph);
    else if (shape == "noblank")
        line = lineOf("\x9elu\x9dou\xe8k\xfd", paragraph);
    else if (shape == "joined")
        line = lineOf(std::string(100, 'w') + "\x01", paragraph);
    else if (shape.rfind("joined:", 0) == 0)
        line = lineOf(std::string(std::strtoul(shape.c_str() + 7, nullptr, 10), 'w') + "\x01", paragraph);
    else if (shape == "asciiwords")
        line = lineOf("Prilis zlutoucky kun upel dabelske ody. Zitra v 8:00 porada v zasedacce. ", paragraph);
    else if (shape == "asciinoblank")
        line = lineOf("zlutoucky", paragraph);
    else if (shape == "czechwords")
        line = lineOf("\x9elu\x9dou\xe8k\xfd ", paragraph);
    else if (shape.rfind("hex:", 0) == 0) {
        std::string pattern;
        for (std::size_t i = 4; i + 1 < shape.size(); i += 2)
            pattern += char(std::strtoul(shape.substr(i, 2).c_str(), nullptr, 16));
        line = lineOf(pattern, paragraph);
    } else if (shape.rfind("sep:", 0) == 0)
        line = lineOf(std::string(100, 'w') + char(std::strtoul(shape.c_str() + 4, nullptr, 16)), paragraph);
    else if (shape == "short")
        line = lineOf("x", paragraph);
    else
        return {};
    std::string text;
    while (text.size() < bytes)
        text += line + "\r\n";
    text.resize(bytes);
    // No line break cut in half, and no line ending with one.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.back() = 'x';
    return text;
}

double nowMs()
{
    static LARGE_INTEGER frequency{};
    if (!frequency.QuadPart)
        QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return double(counter.QuadPart) * 1000.0 / double(frequency.QuadPart);
}

void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

constexpr RECT place{18, 60, 619, 217};

// One run: the control made and shown empty, then timed from setting the text to its drawing.
double bare(HWND window, HFONT font, const std::u16string &text)
{
    const HWND edit = CreateWindowExW(0, L"EDIT", L"",
                                      WS_CHILD | WS_CLIPSIBLINGS | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE |
                                          ES_AUTOVSCROLL | ES_WANTRETURN | ES_CENTER | ES_READONLY,
                                      place.left, place.top, place.right - place.left, place.bottom - place.top, window,
                                      nullptr, GetModuleHandleW(nullptr), nullptr);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
    UpdateWindow(window);
    pump();
    const double start = nowMs();
    SendMessageW(edit, WM_SETREDRAW, FALSE, 0);
    SetWindowTextW(edit, reinterpret_cast<const wchar_t *>(text.c_str()));
    SendMessageW(edit, WM_SETREDRAW, TRUE, 0);
    RedrawWindow(edit, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    GdiFlush();
    const double elapsed = nowMs() - start;
    DestroyWindow(edit);
    pump();
    return elapsed;
}

// The same with the program's memo; a negative time where its gate refuses the note.
double memo(HWND window, HFONT font, const std::string &bytes)
{
    Memo control(window, 100, place, font, u"");
    UpdateWindow(window);
    pump();
    const double start = nowMs();
    try {
        control.load(bytes);
    } catch (const EInvalidOperation &) {
        return -1;
    }
    UpdateWindow(control.handle());
    GdiFlush();
    const double elapsed = nowMs() - start;
    DestroyWindow(control.handle());
    pump();
    return elapsed;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: memobench SHAPE PARAGRAPH BYTES RUNS\n");
        return 2;
    }
    // "max" for the paragraph: the longest the memo takes, in a note of this size; "one" for the
    // size: one paragraph.
    const bool onePararaph = std::string(argv[3]) == "one";
    const auto noteOf = [&](std::size_t paragraph) {
        return note(argv[1], paragraph, onePararaph ? paragraph : std::strtoul(argv[3], nullptr, 10));
    };
    std::size_t paragraph = std::strtoul(argv[2], nullptr, 10);
    if (std::string(argv[2]) == "max") {
        std::size_t low = 1, high = Memo::capacity.bytes;
        while (high - low > 1) {
            const std::size_t middle = (low + high) / 2;
            (gate::within(std::string_view(noteOf(middle)), Memo::capacity) ? low : high) = middle;
        }
        paragraph = low;
    }
    const std::string bytes = noteOf(paragraph);
    std::printf("%zu ", paragraph);
    const int runs = std::max(1, std::atoi(argv[4]));
    if (bytes.empty()) {
        std::fprintf(stderr, "memobench: unknown shape %s\n", argv[1]);
        return 2;
    }
    const std::u16string text = cp1250::decode(bytes);

    const HWND window = CreateWindowExW(0, L"STATIC", L"memobench", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, 0, 0, 640,
                                        480, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    const HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, EASTEUROPE_CHARSET, OUT_DEFAULT_PRECIS,
                                   CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"MS Sans Serif");
    pump();
    std::vector<double> bareTimes, memoTimes;
    bool refused = false;
    for (int run = 0; run < runs; ++run) {
        // Taking turns, the first of each pair changing every run.
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn + run) % 2 == 0) {
                bareTimes.push_back(bare(window, font, text));
            } else if (!refused) {
                const double time = memo(window, font, bytes);
                refused = time < 0;
                if (!refused)
                    memoTimes.push_back(time);
            }
        }
    }
    const double work = double(gate::layoutWork(std::string_view(bytes), Memo::capacity));
    if (refused)
        std::printf("%.1f refused %.0f\n", median(bareTimes), work);
    else
        std::printf("%.1f %.1f %.0f\n", median(bareTimes), median(memoTimes), work);
    DestroyWindow(window);
    DeleteObject(font);
    return 0;
}
