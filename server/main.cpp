/*
 * Passes the command line to server_main and returns its result as the exit status.
 */
#include "server/daemon.h"

int main(int argc, char** argv) {
    return velmor::server::server_main(argc, argv);
}
