#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

namespace rilo {

// An array of 80-bit values stored in ten bytes each (the long double without its padding), for
// results and columns counted in millions.
class PackedReals final
{
public:
    PackedReals() = default;
    explicit PackedReals(std::size_t count) : m_bytes(count * kWidth + kSpare) {}

    std::size_t size() const { return m_bytes.empty() ? 0 : (m_bytes.size() - kSpare) / kWidth; }
    // A direct load: copying the ten bytes through a local first stalls loops that read many of them.
    long double get(std::size_t i) const { return *reinterpret_cast<const Packed*>(m_bytes.data() + i * kWidth); }
    void set(std::size_t i, long double v) { std::memcpy(m_bytes.data() + i * kWidth, &v, kWidth); }
    std::size_t memoryBytes() const { return m_bytes.capacity(); }

private:
    typedef long double Packed __attribute__((aligned(2), may_alias));
    static constexpr std::size_t kWidth = 10;
    // Six spare bytes at the end, so that the last value can be loaded as a whole 16-byte long double.
    static constexpr std::size_t kSpare = sizeof(long double) - kWidth;
    std::vector<unsigned char> m_bytes;
};

} // namespace rilo
