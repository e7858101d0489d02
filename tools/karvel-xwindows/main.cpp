// karvel-xwindows: opens top-level windows on $DISPLAY and waits until it is
// killed. Options, each applying to the window opened last:
//   --window <title>   open a window with this title ("" for none)
//   --transient        make it transient for the first window
//   --utility          mark it as a utility window
//   --desktop          mark it as a desktop window (a desktop's background)
//   --unmapped         do not map it
//   --pid <n>          give <n> as its _NET_WM_PID (default: this process)
//   --nopid            give no _NET_WM_PID (the X-Resource extension knows it)
//   --machine <host>   give <host> as its WM_CLIENT_MACHINE (default: this
//                      machine's name, as the toolkits set it)
//   --nomachine        give no WM_CLIENT_MACHINE
//   --clientlist       publish all windows as the root's _NET_CLIENT_LIST,
//                      as a window manager would
// Prints "ready <pid>" on standard output once every window is mapped.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Spec
{
    std::string title;
    bool transient = false;
    bool utility = false;
    bool desktop = false;
    bool machine = true;
    std::string host;   // empty: this machine's name
    bool mapped = true;
    long pid = -1;   // -1: own pid, 0: none
};

} // namespace

int main(int argc, char **argv)
{
    std::vector<Spec> specs;
    bool clientList = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--window" && i + 1 < argc) {
            specs.emplace_back();
            specs.back().title = argv[++i];
        } else if (a == "--clientlist") {
            clientList = true;
        } else if (specs.empty()) {
            std::fprintf(stderr, "%s before --window\n", a.c_str());
            return 2;
        } else if (a == "--transient") {
            specs.back().transient = true;
        } else if (a == "--utility") {
            specs.back().utility = true;
        } else if (a == "--desktop") {
            specs.back().desktop = true;
        } else if (a == "--machine" && i + 1 < argc) {
            specs.back().host = argv[++i];
        } else if (a == "--nomachine") {
            specs.back().machine = false;
        } else if (a == "--unmapped") {
            specs.back().mapped = false;
        } else if (a == "--nopid") {
            specs.back().pid = 0;
        } else if (a == "--pid" && i + 1 < argc) {
            specs.back().pid = std::atol(argv[++i]);
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    Display *d = XOpenDisplay(nullptr);
    if (!d) {
        std::fprintf(stderr, "cannot open display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(d);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom netPid = XInternAtom(d, "_NET_WM_PID", False);
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom utility = XInternAtom(d, "_NET_WM_WINDOW_TYPE_UTILITY", False);
    const Atom desktop = XInternAtom(d, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    char hostName[256] = {};
    gethostname(hostName, sizeof hostName - 1);
    std::vector<Window> windows;
    for (const Spec &s : specs) {
        const Window w = XCreateSimpleWindow(d, root, 10, 10, 120, 80, 1, 0, 0xffffff);
        if (!s.title.empty()) {
            XStoreName(d, w, s.title.c_str());
            XChangeProperty(d, w, netName, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(s.title.data()), int(s.title.size()));
        }
        if (s.transient && !windows.empty())
            XSetTransientForHint(d, w, windows.front());
        if (s.utility)
            XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&utility), 1);
        if (s.desktop)
            XChangeProperty(d, w, type, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&desktop), 1);
        if (s.machine) {
            const std::string host = s.host.empty() ? std::string(hostName) : s.host;
            XChangeProperty(d, w, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(host.data()), int(host.size()));
        }
        if (s.pid != 0) {
            const unsigned long pid = s.pid < 0 ? static_cast<unsigned long>(getpid()) : static_cast<unsigned long>(s.pid);
            XChangeProperty(d, w, netPid, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&pid), 1);
        }
        if (s.mapped)
            XMapWindow(d, w);
        windows.push_back(w);
    }
    if (clientList) {
        const Atom list = XInternAtom(d, "_NET_CLIENT_LIST", False);
        std::vector<unsigned long> ids(windows.begin(), windows.end());
        XChangeProperty(d, root, list, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(ids.data()), int(ids.size()));
    }
    XSync(d, False);
    std::printf("ready %ld\n", static_cast<long>(getpid()));
    std::fflush(stdout);
    for (;;)
        pause();
}
