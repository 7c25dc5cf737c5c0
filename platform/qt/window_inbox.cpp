#include "platform/qt/window_inbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <system_error>

namespace platform {

WindowInbox::WindowInbox(const LoopChannel& line, QObject* window) : QObject(window), line_(line) {
    if (line_.sharesWindowThread()) return;
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) throw std::system_error(errno, std::generic_category(), "creating the window's wake-up");
    notifier_ = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { deliver(); });
}

WindowInbox::~WindowInbox() {
    for (Standing* node = waiting_.exchange(nullptr); node;) {
        Standing* next = node->next_;
        if (node->owned_) delete node;
        node = next;
    }
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

void WindowInbox::post(std::function<void()> update) {
    if (line_.sharesWindowThread()) {
        update();
        return;
    }
    auto* node = new Standing(std::move(update));
    node->owned_ = true;
    node->queued_ = true;
    push(node);
}

void WindowInbox::post(Standing& update) {
    if (line_.sharesWindowThread()) {
        update.update_();
        return;
    }
    if (update.queued_.exchange(true, std::memory_order_acq_rel)) return;
    push(&update);
}

void WindowInbox::push(Standing* node) {
    Standing* head = waiting_.load(std::memory_order_relaxed);
    do node->next_ = head;
    while (!waiting_.compare_exchange_weak(head, node, std::memory_order_release, std::memory_order_relaxed));
    // Only the first update into an empty inbox wakes the window: the ones
    // after it are taken in the same delivery.
    if (head == nullptr) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
}

void WindowInbox::deliver() {
    // The wake-up is read before the updates are taken: an update pushed
    // after the taking then finds the inbox empty and wakes it again.
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    Standing* newestFirst = waiting_.exchange(nullptr, std::memory_order_acquire);
    Standing* oldestFirst = nullptr;
    while (newestFirst) {
        Standing* next = newestFirst->next_;
        newestFirst->next_ = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    while (oldestFirst) {
        // Read before the update runs: a standing update may be posted anew
        // from the line's side as soon as it is no longer queued.
        Standing* node = oldestFirst;
        oldestFirst = node->next_;
        const bool owned = node->owned_;
        if (owned) {
            node->update_();
            delete node;
        } else {
            // An exchange, not a store: it takes in what the line's side did
            // before it last found the update still queued (a lamp it
            // painted, say), so the update sees that too.
            node->queued_.exchange(false, std::memory_order_acq_rel);
            node->update_();
        }
    }
}

}  // namespace platform
