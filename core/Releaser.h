#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace rilo {

// Lets go of large objects (a replaced table of millions of cells, the parsed columns of an old
// matrix) on a thread of its own, so that giving back their memory never holds up the window.
class Releaser final
{
public:
    Releaser() = default;
    // Waits until everything handed over is gone.
    ~Releaser();
    Releaser(const Releaser&) = delete;
    Releaser& operator=(const Releaser&) = delete;

    // Drops this reference later, elsewhere; the object goes then unless others still hold it.
    void release(std::shared_ptr<const void> object);

private:
    void run();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<const void>> m_queue;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace rilo
