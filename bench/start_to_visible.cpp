// One start for bench/startup_ratio.sh, timed on the X server's own events: starts the command,
// and takes the moment the X server reports a top-level window of the given name visible
// (VisibilityNotify) as the end of the start. The window stands for a moment more, so that work
// the program defers until after its window has shown counts too; then the process's peak
// resident memory (VmHWM) is read and the process is ended with SIGTERM.
// Prints "<microseconds from launch to visible> <peak kB>".
// usage: start_to_visible NAME SETTLE_MS COMMAND [ARGS...]   (DISPLAY: the X server)

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

std::string windowName(Display* display, Window window) {
    // _NET_WM_NAME (UTF-8) as Qt sets it, else WM_NAME.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string name;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data) {
        name.assign(reinterpret_cast<const char*>(data), count);
        XFree(data);
        if (!name.empty()) return name;
    }
    char* plain = nullptr;
    if (XFetchName(display, window, &plain) && plain) {
        name = plain;
        XFree(plain);
    }
    return name;
}

long peakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A window's own errors (one that went away before it was asked) are no failure of the timing.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s NAME SETTLE_MS COMMAND [ARGS...]\n", argv[0]);
        return 2;
    }
    const std::string wanted = argv[1];
    const int settleMs = std::atoi(argv[2]);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(display);
    // Every new top-level window is announced before the program can map it.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const Clock::time_point launched = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        std::_Exit(127);
    }

    Clock::time_point visible{};
    bool seen = false;
    const int fd = ConnectionNumber(display);
    while (!seen) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            std::fprintf(stderr, "%s ended before its window was visible (status %d)\n", argv[3],
                         status);
            return 1;
        }
        if (XPending(display) == 0) {
            fd_set fds;
            FD_ZERO(&fds);
            FD_SET(fd, &fds);
            timeval tenth{0, 100000};
            select(fd + 1, &fds, nullptr, nullptr, &tenth);
            continue;
        }
        XEvent e;
        XNextEvent(display, &e);
        if (e.type == CreateNotify && e.xcreatewindow.parent == root) {
            const Window w = e.xcreatewindow.window;
            XSelectInput(display, w, VisibilityChangeMask);
            // Mapped before the selection took effect: its VisibilityNotify is gone.
            XWindowAttributes a;
            if (XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable &&
                windowName(display, w) == wanted) {
                visible = Clock::now();
                seen = true;
            }
        } else if (e.type == VisibilityNotify && e.xvisibility.state != VisibilityFullyObscured &&
                   windowName(display, e.xvisibility.window) == wanted) {
            visible = Clock::now();
            seen = true;
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    const long peak = peakKilobytes(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    XCloseDisplay(display);
    std::printf(
        "%lld %ld\n",
        static_cast<long long>(
            std::chrono::duration_cast<std::chrono::microseconds>(visible - launched).count()),
        peak);
    return peak > 0 ? 0 : 1;
}
