/*
 * Pauses repainting of a top-level window while guards live, tracking them in a process-wide list
 * so that all holds can be dropped at once.
 */
#include "RedrawGuard.h"

#include <algorithm>
#include <vector>

namespace core {

namespace {
std::vector<RedrawGuard*>& Active() {
    static std::vector<RedrawGuard*> guards;
    return guards;
}
} // namespace

RedrawGuard::RedrawGuard(QWidget* w) : w_(w ? w->window() : nullptr) {
    // A nested guard finds updates already off and holds nothing, so its end leaves the outer hold
    // alone.
    if (w_ && w_->updatesEnabled()) {
        w_->setUpdatesEnabled(false);
        held_ = true;
    }
    Active().push_back(this);
}

RedrawGuard::~RedrawGuard() {
    auto& a = Active();
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
    Release();
    if (w_)
        w_->update();
}

void RedrawGuard::Release() {
    if (held_ && w_)
        w_->setUpdatesEnabled(true);
    held_ = false;
}

void ReleaseRedrawGuards() {
    for (RedrawGuard* g : Active())
        g->Release();
}

} // namespace core
