/*
 * Process entry that passes its arguments to tavelinMain and returns its result.
 */
#include "app/tavelin_main.h"

int main(int argc, char** argv) {
    return tavelinMain(argc, argv);
}
