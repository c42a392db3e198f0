/*
 * Queues references under a lock and drops them one by one on a single thread, which starts with
 * the first release and is joined by the destructor.
 */
#include "core/Releaser.h"

#include <system_error>

namespace rilo {

Releaser::~Releaser()
{
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        m_stopping = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void Releaser::release(std::shared_ptr<const void> object)
{
    if (!object)
        return;
    {
        const std::lock_guard<std::mutex> hold(m_lock);
        if (!m_thread.joinable()) {
            try {
                m_thread = std::thread([this] { run(); });
            } catch (const std::system_error&) {
                // Without a thread of its own the object simply goes here.
                return;
            }
        }
        m_queue.push_back(std::move(object));
    }
    m_wake.notify_one();
}

void Releaser::run()
{
    std::unique_lock<std::mutex> hold(m_lock);
    while (true) {
        m_wake.wait(hold, [this] { return m_stopping || !m_queue.empty(); });
        while (!m_queue.empty()) {
            std::shared_ptr<const void> object = std::move(m_queue.front());
            m_queue.pop_front();
            // The lock is open while the object is destroyed, so release() never waits for a large
            // one to be freed.
            hold.unlock();
            object.reset();
            hold.lock();
        }
        // Tested only once the queue is empty, so whatever was queued before the stop is still
        // dropped here.
        if (m_stopping)
            return;
    }
}

} // namespace rilo
