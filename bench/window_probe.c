/* Keys into an X window and how long its picture takes to answer, for bench/window_cpu.
 *
 *   window_probe latency WINDOW COUNT GAP_MS KEY [KEY ...]
 *       sends COUNT keys (the KEYs in turn), each GAP_MS after the screen answered the one
 *       before, and prints the milliseconds from each key to the first change of the window's
 *       picture ("lost" when nothing changed within 3 s), then the median and the worst.
 *   window_probe send WINDOW COUNT GAP_MS KEY [KEY ...]
 *       sends COUNT keys GAP_MS apart without looking at the picture.
 *
 * KEY is an X keysym name (F1, Left, Escape, Return, a), with "shift+" for SHIFT held. Keys go
 * to the window as events sent to it, as `xdotool key --window` sends them. Built by the bench
 * script with the C compiler and -lX11 -lXext. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
    struct timespec t = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
    nanosleep(&t, NULL);
}

static void send_key(Display* d, Window w, const char* name) {
    unsigned int state = 0;
    if (strncmp(name, "shift+", 6) == 0) {
        state = ShiftMask;
        name += 6;
    }
    KeySym sym = XStringToKeysym(name);
    if (sym == NoSymbol) {
        fprintf(stderr, "window_probe: unknown key %s\n", name);
        exit(2);
    }
    XKeyEvent e;
    memset(&e, 0, sizeof e);
    e.display = d;
    e.window = w;
    e.root = DefaultRootWindow(d);
    e.subwindow = None;
    e.time = CurrentTime;
    e.x = e.y = e.x_root = e.y_root = 1;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(d, sym);
    e.state = state;
    e.type = KeyPress;
    XSendEvent(d, w, True, KeyPressMask, (XEvent*)&e);
    e.type = KeyRelease;
    XSendEvent(d, w, True, KeyReleaseMask, (XEvent*)&e);
    XFlush(d);
}

static int compare_doubles(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return x < y ? -1 : x > y;
}

int main(int argc, char** argv) {
    if (argc < 6) {
        fprintf(stderr, "usage: window_probe latency|send WINDOW COUNT GAP_MS KEY [KEY ...]\n");
        return 2;
    }
    int latency = strcmp(argv[1], "latency") == 0;
    Window w = (Window)strtoul(argv[2], NULL, 0);
    int count = atoi(argv[3]);
    double gap_ms = atof(argv[4]);
    char** keys = argv + 5;
    int nkeys = argc - 5;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "window_probe: no display\n");
        return 2;
    }
    if (!latency) {
        double start = now_ms();
        for (int i = 0; i < count; ++i) {
            double due = start + i * gap_ms;
            double left = due - now_ms();
            if (left > 0) sleep_ms(left);
            send_key(d, w, keys[i % nkeys]);
        }
        XSync(d, False);
        return 0;
    }

    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a)) return 2;
    XShmSegmentInfo shm;
    XImage* img = XShmCreateImage(d, a.visual, (unsigned)a.depth, ZPixmap, NULL, &shm,
                                  (unsigned)a.width, (unsigned)a.height);
    if (!img) return 2;
    size_t bytes = (size_t)img->bytes_per_line * (size_t)img->height;
    shm.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    shm.shmaddr = img->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(d, &shm);
    shmctl(shm.shmid, IPC_RMID, NULL);
    char* before = malloc(bytes);

    double* ms = calloc((size_t)count, sizeof(double));
    int answered = 0, lost = 0;
    for (int i = 0; i < count; ++i) {
        sleep_ms(gap_ms);
        XShmGetImage(d, w, img, 0, 0, AllPlanes);
        memcpy(before, img->data, bytes);
        double t0 = now_ms();
        send_key(d, w, keys[i % nkeys]);
        int changed = 0;
        while (now_ms() - t0 < 3000) {
            XShmGetImage(d, w, img, 0, 0, AllPlanes);
            if (memcmp(before, img->data, bytes) != 0) {
                changed = 1;
                break;
            }
            sleep_ms(1);
        }
        if (changed) {
            ms[answered++] = now_ms() - t0;
            printf("%s %.1f ms\n", keys[i % nkeys], ms[answered - 1]);
        } else {
            ++lost;
            printf("%s lost\n", keys[i % nkeys]);
        }
        fflush(stdout);
    }
    qsort(ms, (size_t)answered, sizeof(double), compare_doubles);
    if (answered)
        printf("keys %d answered %d lost %d median %.1f ms worst %.1f ms\n", count, answered, lost,
               ms[answered / 2], ms[answered - 1]);
    else
        printf("keys %d answered 0 lost %d\n", count, lost);
    return lost ? 1 : 0;
}
