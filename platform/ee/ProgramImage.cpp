/*
 * Finds the running program's file and load address through Linux's /proc and the dynamic linker,
 * stopping at the first object reported.
 */
#include "platform/ee/ProgramImage.h"
#include <link.h>

const char *ProgramImagePath() { return "/proc/self/exe"; }

namespace {
int FirstObject(struct dl_phdr_info *info, size_t, void *data) {
    *(unsigned long *)data = (unsigned long)info->dlpi_addr;
    return 1; // the main program is always reported first
}
}

unsigned long ProgramImageBias() {
    unsigned long bias = 0;
    dl_iterate_phdr(FirstObject, &bias);
    return bias;
}
