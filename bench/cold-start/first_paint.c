/* Starts a program and prints the milliseconds until the screen first shows more than one
 * colour: the X server's black, then the empty white window, then the page's first paint. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  Display *display = XOpenDisplay(NULL);
  if (!display) return 3;
  Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);

  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[1], argv + 1);
    _exit(127);
  }
  double painted = -1;
  while (now_ms() - start < 30000) {
    XImage *image = XGetImage(display, root, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                              AllPlanes, ZPixmap);
    unsigned long first = XGetPixel(image, 0, 0);
    int mixed = 0;
    for (int y = 0; y < attributes.height && !mixed; y += 2)
      for (int x = 0; x < attributes.width; x += 2)
        if (XGetPixel(image, x, y) != first) {
          mixed = 1;
          break;
        }
    XDestroyImage(image);
    if (mixed) {
      painted = now_ms() - start;
      break;
    }
    usleep(2000);
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  printf("%.0f\n", painted);
  return painted < 0;
}
