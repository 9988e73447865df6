// An allocator for big blocks of memory.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnok {

// Uninitialised storage for big arrays (matrices, file texts): blocks of 4 MB
// and more are aligned to 2 MB and marked for transparent huge pages, so that
// the first touch of a large Hessian or file costs few page faults. Memory is
// released with std::free.
template <class T>
struct BigBlockAllocator {
    using value_type = T;
    BigBlockAllocator() = default;
    template <class U>
    BigBlockAllocator(const BigBlockAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        constexpr std::size_t huge = std::size_t(2) << 20;
        void* p = nullptr;
        if (bytes >= 2 * huge) {
            if (posix_memalign(&p, huge, bytes) != 0) throw std::bad_alloc();
#if defined(__linux__)
            madvise(p, bytes, MADV_HUGEPAGE);   // advice only
#endif
        } else {
            p = std::malloc(bytes == 0 ? 1 : bytes);
            if (!p) throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
};
template <class T, class U>
bool operator==(const BigBlockAllocator<T>&, const BigBlockAllocator<U>&) { return true; }
template <class T, class U>
bool operator!=(const BigBlockAllocator<T>&, const BigBlockAllocator<U>&) { return false; }

}  // namespace varnok
