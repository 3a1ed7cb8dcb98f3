/* Lets an sg3_utils tool that only talks to a device (sg_readcap has no --inhex) decode bytes a
 * simulated drive answered. Preloaded into the tool, it answers every SG_IO request on the file
 * named by SGIO_REPLAY_DEVICE with GOOD status and the bytes of SGIO_REPLAY_ANSWER as the data-in;
 * every other call goes to the C library. Built without sanitizers: it runs inside a tool that
 * has none. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <scsi/sg.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>

/* The tool may open the name in any way (open, open64, openat, a fortified variant); the file
 * the descriptor refers to tells it apart. */
static int isReplayDevice(int fd)
{
    const char* device = getenv("SGIO_REPLAY_DEVICE");
    struct stat opened, named;
    return device != NULL && fstat(fd, &opened) == 0 && stat(device, &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

int ioctl(int fd, unsigned long request, ...)
{
    static int (*next)(int, unsigned long, ...);
    if (next == NULL) next = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list arguments;
    va_start(arguments, request);
    void* argument = va_arg(arguments, void*);
    va_end(arguments);
    if (!isReplayDevice(fd)) return next(fd, request, argument);
    if (request == SG_GET_VERSION_NUM) {
        *(int*)argument = 30536;
        return 0;
    }
    if (request != SG_IO) return next(fd, request, argument);

    sg_io_hdr_t* io = (sg_io_hdr_t*)argument;
    unsigned char answer[65536];
    size_t size = 0;
    FILE* file = fopen(getenv("SGIO_REPLAY_ANSWER"), "rb");
    if (file != NULL) {
        size = fread(answer, 1, sizeof answer, file);
        fclose(file);
    }
    size_t moved = 0;
    if (io->dxfer_direction == SG_DXFER_FROM_DEV) {
        moved = size < io->dxfer_len ? size : io->dxfer_len;
        memcpy(io->dxferp, answer, moved);
    }
    io->resid = (int)(io->dxfer_len - moved);
    io->status = 0;
    io->masked_status = 0;
    io->msg_status = 0;
    io->host_status = 0;
    io->driver_status = 0;
    io->sb_len_wr = 0;
    io->info = 0;
    io->duration = 1;
    return 0;
}
