// First: its engines use names that Qt's keywords take over.
#include "KivTidewell/AppEnvironment.h"

#include "AppBus.h"

#include <QtDBus/QDBusAbstractAdaptor>
#include <QtDBus/QDBusConnectionInterface>
#include <QtDBus/QDBusMessage>
#include <QtDBus/QDBusReply>
#include <QtDBus/QDBusVariant>

namespace kiv::app {

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// The object both interfaces hang off; it holds the environment without keeping it alive.
class Served : public QObject {
public:
    // The connection is kept here so that the adaptors can send error replies and late answers
    // themselves.
    Served(std::weak_ptr<AppEnvironment> e, QDBusConnection bus) : environment(std::move(e)), connection(std::move(bus)) {}
    std::weak_ptr<AppEnvironment> environment;
    QDBusConnection connection;
};

class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // Passing the parent makes this a QObject child of the Served object, which deletes it, so
    // served_ stays valid for as long as the adaptor lives.
    explicit ApplicationAdaptor(Served* parent) : QDBusAbstractAdaptor(parent), served_(parent) {}

public slots:
    void Activate(const QVariantMap&) {
        // Once the environment is gone the lock yields null and the call ends quietly with an
        // ordinary empty reply.
        if (auto e = served_->environment.lock()) e->open(std::nullopt);
    }
    void Open(const QStringList& uris, const QVariantMap&) {
        auto e = served_->environment.lock();
        if (!e) return;
        for (const QString& uri : uris) e->handle(utf8(uri));
    }
    void ActivateAction(const QString& action, const QVariantList& parameter, const QVariantMap&,
                        const QDBusMessage& message) {
        auto e = served_->environment.lock();
        const auto kind = Requests::kindFromName(utf8(action));
        // uninstallApp is refused although its name parses, because an argument is passed on below
        // for openArea alone. An environment that is already gone gets the same error as an
        // unknown action.
        if (!e || !kind || *kind == IntentRequest::Kind::uninstallApp) {
            // Marking the reply as delayed stops QtDBus from sending its own empty reply when the
            // slot returns, so the caller gets just the error sent next.
            message.setDelayedReply(true);
            served_->connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such action: " + action));
            return;
        }
        IntentRequest intent{*kind, std::nullopt};
        // Without a parameter the argument stays unset and the request goes on; a parameter that
        // is given must name a known area or the whole action is refused.
        if (*kind == IntentRequest::Kind::openArea && !parameter.isEmpty()) {
            const QString choice = parameter.front().value<QDBusVariant>().variant().toString();
            if (!areaChoice::fromRawValue(utf8(choice))) {
                message.setDelayedReply(true);
                served_->connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such area: " + choice));
                return;
            }
            intent.argument = utf8(choice);
        }
        // The slot has no return value, so the text handed to the callback is dropped.
        Requests::perform(*e, OutsideRequests{{}, intent}, [](std::string) {});
    }

private:
    Served* served_;
};

class IntentsAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.kiv.tidewell.mac.Intents")
public:
    explicit IntentsAdaptor(Served* parent) : QDBusAbstractAdaptor(parent), served_(parent) {}

public slots:
    void OpenArea(const QString& choice, const QDBusMessage& message) {
        const auto which = areaChoice::fromRawValue(utf8(choice));
        if (!which) {
            message.setDelayedReply(true);
            served_->connection.send(message.createErrorReply(QDBusError::InvalidArgs, "No such area: " + choice));
            return;
        }
        if (auto e = served_->environment.lock()) Intents::openArea(*e, *which);
    }
    void RunSmartScan() {
        if (auto e = served_->environment.lock()) Intents::runSmartScan(*e);
    }
    QString FreeUpMemory(const QDBusMessage& message) {
        auto e = served_->environment.lock();
        if (!e) return {};
        // The answer comes through the callback, perhaps after this slot has returned. The lambda
        // therefore holds its own copies of the connection and the message, and the empty string
        // returned below is not sent.
        message.setDelayedReply(true);
        Intents::freeUpMemory(*e, [connection = served_->connection, message](std::string text) mutable {
            connection.send(message.createReply(QString::fromStdString(text)));
        });
        return {};
    }
    void UninstallApp(const QString& name) {
        if (auto e = served_->environment.lock()) Intents::uninstallApp(*e, utf8(name));
    }

private:
    Served* served_;
};

}  // namespace

std::unique_ptr<AppBus> AppBus::connect() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    return std::unique_ptr<AppBus>(new AppBus(bus));
}

// Without queueing, a taken name is answered at once as not registered instead of leaving this
// process waiting in line for it. A failed bus call also counts as not owning the name.
bool AppBus::claimName() {
    const auto reply = connection_.interface()->registerService(QString::fromLatin1(busName),
                                                                QDBusConnectionInterface::DontQueueService,
                                                                QDBusConnectionInterface::DontAllowReplacement);
    return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
}

bool AppBus::serve(std::shared_ptr<AppEnvironment> environment) {
    // The adaptors are created before registration as children of the object, so if registration
    // fails the local pointer deletes all three together.
    auto served = std::make_unique<Served>(environment, connection_);
    new ApplicationAdaptor(served.get());
    new IntentsAdaptor(served.get());
    if (!connection_.registerObject(QString::fromLatin1(busPath), served.get(), QDBusConnection::ExportAdaptors))
        return false;
    // Moving the pointer leaves the object at its registered address. It must outlive this call,
    // as QtDBus drops a registered object from the bus when it is destroyed.
    served_ = std::move(served);
    return true;
}

// Sends the links first and the intent second, stopping at the first call that fails. With two
// links and smartScan that is one Open carrying both links, then RunSmartScan; if Open fails, the
// scan is never requested.
bool AppBus::handOver(const OutsideRequests& requests, QString* memory, QString* error) {
    const auto call = [&](const char* interface, const char* method, const QVariantList& arguments,
                          QDBusMessage* reply = nullptr) {
        auto message = QDBusMessage::createMethodCall(QString::fromLatin1(busName), QString::fromLatin1(busPath),
                                                      QString::fromLatin1(interface), QString::fromLatin1(method));
        message.setArguments(arguments);
        // Freeing memory may take a while; the others answer at once.
        const QDBusMessage answer = connection_.call(message, QDBus::Block, 600'000);
        if (answer.type() == QDBusMessage::ErrorMessage) {
            if (error) *error = answer.errorMessage();
            return false;
        }
        if (reply) *reply = answer;
        return true;
    };
    const QVariantMap noData;
    // A start with nothing to pass on still makes one call, which has the owner run open with no
    // target.
    if (requests.empty()) return call(applicationInterface, "Activate", {noData});
    if (!requests.urls.empty()) {
        QStringList uris;
        for (const auto& u : requests.urls) uris << QString::fromStdString(u);
        if (!call(applicationInterface, "Open", {uris, noData})) return false;
    }
    if (!requests.intent) return true;
    const IntentRequest& intent = *requests.intent;
    switch (intent.kind) {
    case IntentRequest::Kind::openArea:
        // An intent without an argument sends the default choice's raw value, since the receiving
        // slot answers any text that fromRawValue does not know with an error.
        return call(intentsInterface, "OpenArea",
                    {QString::fromStdString(intent.argument.value_or(std::string(areaChoice::rawValue(areaChoice::defaultChoice))))});
    case IntentRequest::Kind::smartScan: return call(intentsInterface, "RunSmartScan", {});
    case IntentRequest::Kind::uninstallApp:
        return call(intentsInterface, "UninstallApp", {QString::fromStdString(intent.argument.value_or(""))});
    case IntentRequest::Kind::freeUpMemory: {
        QDBusMessage reply;
        if (!call(intentsInterface, "FreeUpMemory", {}, &reply)) return false;
        // The owner's text is the reply's first argument. A null memory pointer or a reply without
        // arguments leaves the output untouched and still counts as success.
        if (memory && !reply.arguments().isEmpty()) *memory = reply.arguments().front().toString();
        return true;
    }
    }
    // Reached just when kind holds a value outside the cases above; no intent call was made then
    // and error is left unset.
    return false;
}

}  // namespace kiv::app

#include "AppBus.moc"
