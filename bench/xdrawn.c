// SPDX-License-Identifier: MIT
/*
 * xdrawn - starts a program on the X display and reports how long it took until its first
 * top-level window was mapped and until its windows were last drawn before a quiet spell, and
 * its peak resident memory.
 *
 * Usage: xdrawn [-q QUIET_MS] [-t TIMEOUT_MS] PROGRAM [ARGUMENT...]
 * Prints one line: "MAPPED_MS DRAWN_MS PEAK_KIB CPU_MS", then ends the program (SIGTERM, SIGKILL
 * after two seconds). CPU_MS is the processor time of all its threads until then: on a busy
 * machine it stays put where the times to mapped and drawn wander. Exit code 0 on success, 1 when no window was drawn
 * within the timeout.
 *
 * Drawing is seen through the DAMAGE extension, on every window created on the root after the
 * start (the program's windows and the frames a window manager puts around them): what counts is
 * what the server really painted, not what the program believes it sent.
 */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Windows vanish while we watch them; their errors mean nothing here. */
static int ignore_error(Display *display, XErrorEvent *error)
{
    (void)display;
    (void)error;
    return 0;
}

/* peak_kib - VmHWM of the process in KiB, or -1 when it cannot be read. */
static long peak_kib(pid_t pid)
{
    char path[64], line[256];
    long peak = -1;
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *status = fopen(path, "r");
    if (!status)
        return -1;
    while (fgets(line, sizeof line, status))
        if (sscanf(line, "VmHWM: %ld", &peak) == 1)
            break;
    fclose(status);
    return peak;
}

/* cpu_ms - processor time of all threads of the process (schedstat, in ns), or -1. */
static double cpu_ms(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task", (int)pid);
    DIR *tasks = opendir(path);
    if (!tasks)
        return -1;
    double total = 0;
    struct dirent *task;
    while ((task = readdir(tasks))) {
        if (task->d_name[0] == '.')
            continue;
        char file[400];
        unsigned long long ns;
        snprintf(file, sizeof file, "%s/%s/schedstat", path, task->d_name);
        FILE *stat = fopen(file, "r");
        if (stat && fscanf(stat, "%llu", &ns) == 1)
            total += ns / 1e6;
        if (stat)
            fclose(stat);
    }
    closedir(tasks);
    return total;
}

/* stop - ends the program: SIGTERM, then SIGKILL if it is still there after two seconds. */
static void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
}

static void usage(void)
{
    fprintf(stderr, "usage: xdrawn [-q QUIET_MS] [-t TIMEOUT_MS] PROGRAM [ARGUMENT...]\n");
    exit(2);
}

int main(int argc, char *argv[])
{
    double quiet = 300, timeout = 20000;
    int option;
    while ((option = getopt(argc, argv, "+q:t:")) != -1) {
        if (option == 'q')
            quiet = atof(optarg);
        else if (option == 't')
            timeout = atof(optarg);
        else
            usage();
    }
    if (optind >= argc)
        usage();

    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xdrawn: cannot open the display\n");
        return 2;
    }
    int damage_event, damage_error;
    if (!XDamageQueryExtension(display, &damage_event, &damage_error)) {
        fprintf(stderr, "xdrawn: the X server has no DAMAGE extension\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = now_ms();
    pid_t pid = fork();
    if (pid < 0) {
        perror("xdrawn: fork");
        return 2;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        execvp(argv[optind], argv + optind);
        fprintf(stderr, "xdrawn: cannot start %s: %s\n", argv[optind], strerror(errno));
        _exit(127);
    }

    double mapped = -1, drawn = -1;
    int exited = 0;
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            const double at = now_ms();
            if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
                XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
            } else if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                if (mapped < 0)
                    mapped = at - start;
            } else if (event.type == damage_event + XDamageNotify) {
                XDamageSubtract(display, ((XDamageNotifyEvent *)&event)->damage, None, None);
                if (mapped >= 0)
                    drawn = at - start;
            }
        }
        const double now = now_ms();
        if (drawn >= 0 && now - start - drawn >= quiet)
            break;
        if (now - start >= timeout || exited)
            break;
        double wait = timeout - (now - start);
        if (drawn >= 0 && quiet - (now - start - drawn) < wait)
            wait = quiet - (now - start - drawn);
        /* Wake up now and then to notice a program that ended without a window. */
        if (wait > 100)
            wait = 100;
        poll(&connection, 1, (int)wait + 1);
        if (waitpid(pid, NULL, WNOHANG) == pid)
            exited = 1;
    }

    if (exited) {
        fprintf(stderr, "xdrawn: %s ended before it was drawn\n", argv[optind]);
        return 1;
    }
    const long peak = peak_kib(pid);
    const double cpu = cpu_ms(pid);
    stop(pid);
    if (drawn < 0) {
        fprintf(stderr, "xdrawn: %s drew no window within %.0f ms\n", argv[optind], timeout);
        return 1;
    }
    printf("%.1f %.1f %ld %.1f\n", mapped, drawn, peak, cpu);
    return 0;
}
