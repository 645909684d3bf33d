#pragma once
// One instance per dialog: an entry function holds a guard for its dialog type over the whole
// call; a second call while the first is still open (a nested event loop can re-enter) is
// refused.
namespace core {

template <typename Dialog> class DialogGuard {
public:
    DialogGuard() : refused_(open_) {
        if (!refused_)
            open_ = true;
    }
    ~DialogGuard() {
        if (!refused_)
            open_ = false;
    }
    DialogGuard(const DialogGuard&) = delete;
    DialogGuard& operator=(const DialogGuard&) = delete;

    bool refused() const { return refused_; }
    static bool IsOpen() { return open_; }

private:
    static inline bool open_ = false;
    bool refused_;
};

} // namespace core
