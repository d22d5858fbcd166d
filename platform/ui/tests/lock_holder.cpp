// Takes the single-instance lock of a file and keeps it until killed; prints "held" or "busy".
#include <unistd.h>

#include <cstdio>

#include "platform/ui/single_instance.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    auto guard = velmor::ui::SingleInstance::acquire(argv[1]);
    std::puts(guard ? "held" : "busy");
    std::fflush(stdout);
    if (!guard)
        return 3;
    for (;;)
        ::pause();
}
