/*
 * workers.h - the number of workers a large input is encoded on.
 */
#ifndef WUK_PYTHON_WORKERS_H
#define WUK_PYTHON_WORKERS_H

#ifdef __cplusplus
extern "C" {
#endif

/* One per CPU this process may run on, as the host library counts them for
 * its own workers. */
unsigned encode_workers(void);

#ifdef __cplusplus
}
#endif

#endif /* WUK_PYTHON_WORKERS_H */
