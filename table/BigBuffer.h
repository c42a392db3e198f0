#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <utility>

namespace rilo {

// Has the kernel back [data, data + bytes) with pages now, a share of the range on each core, for memory
// that one thread is about to fill: its first touch of every page would otherwise wait for that page
// to be cleared, one page after another, which on a virtual machine whose memory the host has taken
// back costs about a millisecond a megabyte. Small ranges, and kernels that cannot, are left alone.
void populateInParallel(void* data, std::size_t bytes);

// Uninitialised bytes for the big arrays of a table: mapped directly when large, so that the threads
// that fill them touch the pages first and freeing gives the memory back at once; copies copy the bytes.
class BigBuffer final
{
public:
    BigBuffer() = default;
    explicit BigBuffer(std::size_t bytes);
    BigBuffer(const BigBuffer& other);
    BigBuffer& operator=(const BigBuffer& other);
    BigBuffer(BigBuffer&& other) noexcept { swap(other); }
    BigBuffer& operator=(BigBuffer&& other) noexcept
    {
        BigBuffer(std::move(other)).swap(*this);
        return *this;
    }
    ~BigBuffer();

    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // Copies the first bytes into other.
    void copyInto(BigBuffer& other, std::size_t bytes) const;

    void swap(BigBuffer& other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_mapped, other.m_mapped);
    }

private:
    void* m_data = nullptr;
    std::size_t m_size = 0;
    bool m_mapped = false;
};

// An array of trivially copyable values on a BigBuffer; new elements are not initialised.
template <typename T> class BigArray final
{
    static_assert(std::is_trivially_copyable_v<T>);

public:
    BigArray() = default;
    explicit BigArray(std::size_t count) : m_buffer(count * sizeof(T)), m_count(count) {}

    std::size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    // Keeps the first elements; the buffer grows by at least half each time, so growing one element
    // at a time costs copies in proportion to the final size.
    void resize(std::size_t count)
    {
        if (count * sizeof(T) > m_buffer.size()) {
            BigBuffer grown(std::max(count, m_count + m_count / 2) * sizeof(T));
            m_buffer.copyInto(grown, m_count * sizeof(T));
            m_buffer = std::move(grown);
        }
        m_count = count;
    }
    T* data() { return static_cast<T*>(m_buffer.data()); }
    const T* data() const { return static_cast<const T*>(m_buffer.data()); }
    T& operator[](std::size_t i) { return data()[i]; }
    const T& operator[](std::size_t i) const { return data()[i]; }
    std::size_t memoryBytes() const { return m_buffer.size(); }

private:
    BigBuffer m_buffer;
    std::size_t m_count = 0;
};

} // namespace rilo
