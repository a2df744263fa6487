// Prints the number of every descriptor open in it, one a line, in increasing order: what
// a program started by the test runner was given.
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

int main() {
    const long limit = sysconf(_SC_OPEN_MAX);
    for (long descriptor = 0; descriptor < limit && descriptor < 65536; ++descriptor) {
        if (fcntl(int(descriptor), F_GETFD) != -1)
            std::printf("%ld\n", descriptor);
    }
    return 0;
}
