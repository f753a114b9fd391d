// A preload library for the benchmarks that run the real player (`LD_PRELOAD=` this library):
// it counts every heap allocation the process makes (malloc, calloc, realloc, reallocarray and
// the aligned calls, so also every `operator new`, the C libraries' own included) and hands the
// memory to the C library's allocator unchanged. The player looks for the two counters below at
// start-up and, when it finds them, writes each frame's count into its frame log; the shipped
// game carries no counting allocator of its own.
#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
}

namespace {
// Every thread's allocations, and the calling thread's (static TLS: no allocation to reach it).
long all = 0;
__attribute__((tls_model("initial-exec"))) thread_local long mine = 0;

inline void Count() {
    ++mine;
    __atomic_fetch_add(&all, 1, __ATOMIC_RELAXED);
}
}  // namespace

extern "C" {
// The allocations made so far by the calling thread, and by every thread of the process.
__attribute__((visibility("default"))) long vg_allocations_of_this_thread() { return mine; }
__attribute__((visibility("default"))) long vg_allocations_of_all_threads() { return __atomic_load_n(&all, __ATOMIC_RELAXED); }

__attribute__((visibility("default"))) void* malloc(size_t size) {
    Count();
    return __libc_malloc(size);
}
__attribute__((visibility("default"))) void* calloc(size_t count, size_t size) {
    Count();
    return __libc_calloc(count, size);
}
// A realloc to nothing is a free, not an allocation.
__attribute__((visibility("default"))) void* realloc(void* p, size_t size) {
    if (size != 0 || p == nullptr) Count();
    return __libc_realloc(p, size);
}
__attribute__((visibility("default"))) void* reallocarray(void* p, size_t count, size_t size) {
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(p, bytes);
}
__attribute__((visibility("default"))) void* memalign(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
__attribute__((visibility("default"))) void* aligned_alloc(size_t alignment, size_t size) {
    Count();
    return __libc_memalign(alignment, size);
}
__attribute__((visibility("default"))) int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    Count();
    void* p = __libc_memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
__attribute__((visibility("default"))) void* valloc(size_t size) {
    Count();
    return __libc_valloc(size);
}
__attribute__((visibility("default"))) void* pvalloc(size_t size) {
    Count();
    return __libc_pvalloc(size);
}
}
