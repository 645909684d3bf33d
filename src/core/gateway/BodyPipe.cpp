/*
 * Moves chunks of bytes between two threads through a queue guarded by one mutex. Push and Close
 * wake the reader waiting in Pull, the byte count tells the writer when to pause, and BodyPipeBuf
 * presents the pulled chunks as a stream.
 */
#include "BodyPipe.h"

namespace core {

void BodyPipe::Push(std::string chunk) {
    // An empty chunk must not be queued, because Pull returns an empty string to mean the end.
    if (chunk.empty())
        return;
    {
        std::lock_guard lock(m_);
        // Counted before the move, which leaves the chunk's size unspecified.
        queued_ += chunk.size();
        chunks_.push_back(std::move(chunk));
        if (queued_ >= kHighWater)
            drainedSignalled_ = false;
    }
    cv_.notify_one();
}

void BodyPipe::Close(bool ok) {
    {
        std::lock_guard lock(m_);
        closed_ = true;
        ok_ = ok_ && ok;
    }
    cv_.notify_one();
}

bool BodyPipe::Wanted() const {
    std::lock_guard lock(m_);
    return queued_ < kHighWater;
}

std::string BodyPipe::Pull() {
    std::string chunk;
    bool signal = false;
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return !chunks_.empty() || closed_; });
        // Reached only when closed: chunks still queued at Close are handed out first.
        if (chunks_.empty())
            return {};
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        queued_ -= chunk.size();
        // Signals once per fill: after the queue has reached 4 MiB, the first pull that leaves
        // less than 2 MiB.
        if (!drainedSignalled_ && queued_ < kHighWater / 2) {
            drainedSignalled_ = true;
            signal = true;
        }
    }
    // Called after the lock is released, so the callback may use the pipe without deadlock.
    if (signal && onDrained_)
        onDrained_();
    return chunk;
}

size_t BodyPipe::Queued() const {
    std::lock_guard lock(m_);
    return queued_;
}

bool BodyPipe::Failed() const {
    std::lock_guard lock(m_);
    return closed_ && !ok_ && chunks_.empty();
}

BodyPipeBuf::int_type BodyPipeBuf::underflow() {
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    // current_ keeps the bytes alive while the stream's pointers refer to them.
    current_ = pipe_.Pull();
    if (current_.empty()) {
        setg(nullptr, nullptr, nullptr);
        return traits_type::eof();
    }
    char* base = current_.data();
    setg(base, base, base + current_.size());
    return traits_type::to_int_type(*gptr());
}

} // namespace core
