#include "services/TavrelMessages.h"

#include <algorithm>

#include "core/Translation.h"

namespace vg {

std::string TavrelMessages::Popup::GetHead() const { return Translation::Str(head); }
std::string TavrelMessages::Popup::GetBody() const { return Translation::Str(body); }

void TavrelMessages::AddNotification(std::shared_ptr<Notification> notification) {
    if (!notification) return;
    auto it = std::find_if(notifications.begin(), notifications.end(), [&](const auto& n) { return n->id == notification->id; });
    if (it != notifications.end()) {
        *it = std::move(notification);
    } else {
        notifications.push_back(notification);
        notificationAdded.Raise(notification);
    }
}

void TavrelMessages::RemoveNotification(const std::string& id) {
    if (std::erase_if(notifications, [&](const auto& n) { return n->id == id; }) > 0) notificationRemoved.Raise();
}

std::shared_ptr<TavrelMessages::Notification> TavrelMessages::GetNotification(const std::string& id) {
    for (const auto& n : notifications)
        if (n->id == id) return n;
    return nullptr;
}

std::vector<std::shared_ptr<TavrelMessages::Notification>> TavrelMessages::Notifications() { return notifications; }

}  // namespace vg
