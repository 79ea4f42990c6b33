/*
 * Sends notifications over D-Bus and routes clicks on them back to the app. A request passes from
 * add to notify, but waits in waiting_ until the service has said what it can do, because that
 * decides whether the body is escaped. Once the service answers with an id, the request joins
 * shown_, where actionInvoked looks up its user info. Closing signals remove single entries, and a
 * change of the service's owner clears them all and has the capabilities asked for again.
 */
#include "DesktopNotifications.h"

#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusPendingCallWatcher>
#include <QtDBus/QDBusPendingReply>
#include <QtDBus/QDBusServiceWatcher>

#include <algorithm>

namespace kiv::app {

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");

QString text(const std::string& s) { return QString::fromStdString(s); }

// Some D-Bus errors carry only a name, so that stands in when the message is empty.
std::string describe(const QDBusError& error) {
    return (error.message().isEmpty() ? error.name() : error.message()).toStdString();
}
}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QDBusConnection connection) : connection_(std::move(connection)) {
    // Naming the service makes the bus library pass on only signals its current owner sent.
    connection_.connect(service, path, service, QStringLiteral("ActionInvoked"), this,
                        SLOT(actionInvoked(uint, QString)));
    connection_.connect(service, path, service, QStringLiteral("NotificationClosed"), this,
                        SLOT(notificationClosed(uint, uint)));
    // Ids and capabilities belong to one running service, so a restart or replacement has to reach
    // serviceChanged.
    watcher_ = new QDBusServiceWatcher(service, connection_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { serviceChanged(); });
}

DesktopNotificationCenter::~DesktopNotificationCenter() = default;

// Works in a single pass over the input, so the ampersands of the entities it writes are not
// escaped a second time.
QString DesktopNotificationCenter::escapedMarkup(const QString& raw) {
    QString out;
    out.reserve(raw.size());
    for (const QChar c : raw) {
        if (c == u'&') out += QStringLiteral("&amp;");
        else if (c == u'<') out += QStringLiteral("&lt;");
        else if (c == u'>') out += QStringLiteral("&gt;");
        else out += c;
    }
    return out;
}

std::vector<std::string> DesktopNotificationCenter::shownIdentifiers() const {
    std::vector<std::string> ids;
    for (const auto& s : shown_) ids.push_back(s.request.identifier);
    return ids;
}

// Only the unknown state starts a query. Three requests added before the answer therefore share
// one GetCapabilities call and are sent in the order they came.
void DesktopNotificationCenter::add(platform::NotificationRequest request, AddCompletion done) {
    if (capabilities_ == Capabilities::known) return notify(std::move(request), std::move(done));
    waiting_.emplace_back(std::move(request), std::move(done));
    if (capabilities_ == Capabilities::unknown) readCapabilities();
}

void DesktopNotificationCenter::readCapabilities() {
    capabilities_ = Capabilities::asking;
    auto call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("GetCapabilities"));
    auto* watch = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        // The queue is emptied before any callback runs, so a completion that calls add again
        // appends to a fresh queue and not to the one being walked.
        auto waiting = std::exchange(waiting_, {});
        if (reply.isError()) {
            // Asked again with the next request: a service may start later.
            capabilities_ = Capabilities::unknown;
            for (auto& [request, done] : waiting) done(describe(reply.error()));
            return;
        }
        capabilities_ = Capabilities::known;
        markup_ = reply.value().contains(QStringLiteral("body-markup"));
        for (auto& [request, done] : waiting) notify(std::move(request), std::move(done));
    });
}

void DesktopNotificationCenter::notify(platform::NotificationRequest request, AddCompletion done) {
    std::uint32_t replaces = 0;
    // The loop runs on past a match, so the newest id for this identifier wins. Zero means there
    // is nothing to replace and asks the service for a new notification.
    for (const auto& s : shown_)
        if (s.request.identifier == request.identifier) replaces = s.id;
    // Names of drives, devices, apps and files must not turn into markup.
    const QString body = markup_ ? escapedMarkup(text(request.body)) : text(request.body);
    auto call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    // The argument order and types are fixed by the Notify method. Actions come as pairs of key
    // and label, and "default" is the key actionInvoked listens for; -1 leaves the display time to
    // the service.
    call << QStringLiteral("Kiv Tidewell") << replaces << QString() << text(request.title) << body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")}
         << QVariantMap{{QStringLiteral("desktop-entry"), QString::fromLatin1(desktopEntry)}} << -1;
    // The watcher is a child of this object, so if the centre goes first the reply is dropped and
    // done is not called.
    auto* watch = new QDBusPendingCallWatcher(connection_.asyncCall(call), this);
    connect(watch, &QDBusPendingCallWatcher::finished, this,
            [this, request = std::move(request), done = std::move(done)](QDBusPendingCallWatcher* w) mutable {
                w->deleteLater();
                QDBusPendingReply<uint> reply = *w;
                if (reply.isError()) return done(describe(reply.error()));
                const std::uint32_t id = reply.value();
                // A replacement normally returns the id it replaced, so the old record goes first
                // and the new one joins at the end as the newest. With 200 kept, a 201st pushes
                // out the oldest, whose click then finds nothing.
                std::erase_if(shown_, [id](const Shown& s) { return s.id == id; });
                shown_.push_back({id, std::move(request)});
                while (shown_.size() > keptShown) shown_.pop_front();
                done(std::nullopt);
            });
}

// An id not in shown_, such as one already trimmed or one belonging to another program, is
// ignored.
void DesktopNotificationCenter::actionInvoked(uint id, const QString& action) {
    if (action != QStringLiteral("default")) return;
    auto found = std::find_if(shown_.begin(), shown_.end(), [id](const Shown& s) { return s.id == id; });
    if (found == shown_.end() || !onClick_) return;
    const auto userInfo = found->request.userInfo;  // the handler may close it
    onClick_(userInfo);
}

void DesktopNotificationCenter::notificationClosed(uint id, uint) {
    std::erase_if(shown_, [id](const Shown& s) { return s.id == id; });
}

void DesktopNotificationCenter::serviceChanged() {
    // Another service numbers and reads differently.
    shown_.clear();
    // A query still in flight keeps its state, because its reply is what empties waiting_;
    // resetting it here would let the next add send a second query.
    if (capabilities_ == Capabilities::known) capabilities_ = Capabilities::unknown;
}

}  // namespace kiv::app
