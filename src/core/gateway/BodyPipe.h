#pragma once
// A reply body handed from the main thread, as it arrives, to a worker that reads it as a
// stream. The writer side never blocks; it asks Wanted() before taking more from the network,
// so at most a few megabytes wait in between whatever the body's size.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <streambuf>
#include <string>

namespace core {

class BodyPipe {
public:
    static constexpr size_t kHighWater = 4u << 20;

    // Main thread.
    void Push(std::string chunk);
    // The body ended: complete when ok, cut off (the reader sees a failed stream) otherwise.
    void Close(bool ok);
    // True while the reader wants more before the high-water mark.
    bool Wanted() const;
    // Called (on the reader's thread) whenever the reader has drained below the mark, so the
    // writer can resume; set before the reader starts.
    void SetOnDrained(std::function<void()> onDrained) { onDrained_ = std::move(onDrained); }

    // Reader thread: the next chunk, "" at the end. Failed() tells a cut-off end.
    std::string Pull();
    bool Failed() const;
    // Bytes pushed and not yet pulled.
    size_t Queued() const;

private:
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> chunks_;
    size_t queued_ = 0;
    bool closed_ = false;
    bool ok_ = true;
    bool drainedSignalled_ = true;
    std::function<void()> onDrained_;
};

// A std::streambuf over a pipe, for parsers that read an std::istream.
class BodyPipeBuf : public std::streambuf {
public:
    explicit BodyPipeBuf(BodyPipe& pipe) : pipe_(pipe) {}

protected:
    int_type underflow() override;

private:
    BodyPipe& pipe_;
    std::string current_;
};

} // namespace core
