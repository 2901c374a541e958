/* The floor of a floppy container's open while libdsk decodes it: the
 * container opened with its driver named, each track's sector IDs asked
 * for and every sector read, nothing else. Plain C linked with libdsk, so
 * that its start-up is that of any small C program that uses it. Prints
 * the number of sectors read. Usage: dsk-floor CONTAINER DRIVER */
/* libdsk.h uses size_t without including its header. */
#include <stddef.h>
/* clang-format off */
#include <libdsk.h>
/* clang-format on */
#include <stdio.h>
#include <stdlib.h>

static void report_nothing(const char* text) {
    (void)text;
}
static void end_nothing(void) {}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: dsk-floor CONTAINER DRIVER\n", stderr);
        return 2;
    }
    dsk_reportfunc_set(report_nothing, end_nothing);
    DSK_PDRIVER dsk = NULL;
    dsk_err_t e = dsk_open(&dsk, argv[1], argv[2], NULL);
    DSK_GEOMETRY g;
    if (e == DSK_ERR_OK) e = dsk_getgeom(dsk, &g);
    if (e != DSK_ERR_OK) {
        fprintf(stderr, "dsk-floor: %s: %s\n", argv[1], dsk_strerror(e));
        return 1;
    }
    unsigned char* data = malloc(32768);
    unsigned long sectors = 0;
    for (dsk_pcyl_t cylinder = 0; cylinder < g.dg_cylinders; ++cylinder) {
        for (dsk_phead_t head = 0; head < g.dg_heads; ++head) {
            dsk_psect_t count = 0;
            DSK_FORMAT* ids = NULL;
            if (dsk_ptrackids(dsk, &g, cylinder, head, &count, &ids) != DSK_ERR_OK) continue;
            for (dsk_psect_t i = 0; i < count; ++i) {
                g.dg_secsize = ids[i].fmt_secsize <= 32768 ? ids[i].fmt_secsize : 32768;
                if (dsk_pread(dsk, &g, data, cylinder, head, ids[i].fmt_sector) == DSK_ERR_OK)
                    ++sectors;
            }
            free(ids);
        }
    }
    dsk_close(&dsk);
    free(data);
    printf("%lu sectors\n", sectors);
    return 0;
}
