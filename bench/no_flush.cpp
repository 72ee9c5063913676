// Preloaded into the updater by the end-to-end benchmark: every call that waits for data to reach
// the disk returns at once, so the same program shows what its durability costs.
extern "C" {
int fsync(int fd) { return fd < 0 ? -1 : 0; }
int fdatasync(int fd) { return fd < 0 ? -1 : 0; }
int syncfs(int fd) { return fd < 0 ? -1 : 0; }
}
