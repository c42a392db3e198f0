/*
 * Provides raw memory that comes from mmap for large sizes and from malloc for small ones, with
 * std::bad_alloc on failure. The buffer records which source it used so that the destructor can
 * give the memory back the same way. Large ranges can also have their pages made ready by several
 * threads before they are written.
 */
#include "table/BigBuffer.h"

#include "core/Parallel.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace rilo {

namespace {

// The share of a range one thread makes ready at a time.
constexpr std::size_t kPiece = std::size_t{2} << 20;

std::size_t pageSize()
{
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t roundToPages(std::size_t bytes)
{
    // Works because page sizes are powers of two: with 4096, 5000 becomes 8192, and 4096 stays.
    return (bytes + pageSize() - 1) & ~(pageSize() - 1);
}
// Below this, malloc serves the memory.
constexpr std::size_t kMapFrom = std::size_t{4} << 20;

} // namespace

void populateInParallel(void* data, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    if (bytes < kMapFrom)
        return;
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data) & ~(pageSize() - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(data) + bytes;
    // Rounded up, so 5 MiB from a page start make three pieces, the last cut to 1 MiB by end.
    const std::size_t pieces = (end - start + kPiece - 1) / kPiece;
    parallelFor(pieces, kPiece / 64, [&](std::size_t first, std::size_t last) {
        const std::uintptr_t from = start + first * kPiece;
        const std::uintptr_t to = std::min(end, start + last * kPiece);
        // A failure only leaves the pages to be faulted in as they are written.
        if (to > from)
            ::madvise(reinterpret_cast<void*>(from), roundToPages(to - from), MADV_POPULATE_WRITE);
    });
#else
    (void)data;
    (void)bytes;
#endif
}

BigBuffer::BigBuffer(std::size_t bytes) : m_size(bytes)
{
    if (bytes == 0)
        return;
    if (bytes >= kMapFrom) {
        void* p =
            ::mmap(nullptr, roundToPages(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = p;
        m_mapped = true;
        return;
    }
    // Unlike fresh anonymous pages, this memory is not zeroed, so callers cannot count on zeros.
    m_data = std::malloc(bytes);
    if (!m_data)
        throw std::bad_alloc();
}

BigBuffer::BigBuffer(const BigBuffer& other) : BigBuffer(other.m_size)
{
    if (m_size != 0)
        std::memcpy(m_data, other.m_data, m_size);
}

BigBuffer& BigBuffer::operator=(const BigBuffer& other)
{
    // The copy is made first, so a failed allocation leaves this buffer unchanged; the temporary
    // then frees the old memory.
    if (this != &other)
        BigBuffer(other).swap(*this);
    return *this;
}

// Neither size is checked: bytes must fit in both buffers.
void BigBuffer::copyInto(BigBuffer& other, std::size_t bytes) const
{
    if (bytes != 0)
        std::memcpy(other.m_data, m_data, bytes);
}

BigBuffer::~BigBuffer()
{
    // The length must be rounded as it was for mmap.
    if (m_mapped)
        ::munmap(m_data, roundToPages(m_size));
    else
        std::free(m_data);
}

} // namespace rilo
