// The photo library's own question before photos go: the engine's worker asks through
// confirmer() and waits; the question shows on the main thread until the user answers. Whatever
// ends the question without an answer (the object going with its window, the app quitting, the
// main loop dropping the job) answers no, so the worker never waits for nobody.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <memory>

#include "CleanerCore/Scheduler.h"
#include "PlatformKit/PhotoLibrary.h"

namespace kiv::qml {

class PhotoDeletionQuestion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The shell makes the photo question in C++.")

    // Empty while nothing is asked.
    Q_PROPERTY(QString text READ text NOTIFY textChanged)

public:
    explicit PhotoDeletionQuestion(std::shared_ptr<Scheduler> main, QObject* parent = nullptr);
    ~PhotoDeletionQuestion() override;

    // Blocks its caller until the answer; never call it on the main thread. Any thread.
    platform::PhotoDeletionConfirmer confirmer() const;

    QString text() const { return text_; }
    Q_INVOKABLE void answer(bool yes);

    struct Pending;
    struct Channel;

signals:
    void textChanged();

private:
    void ask(std::shared_ptr<Pending> pending, std::size_t count);

    std::shared_ptr<Channel> channel_;
    std::shared_ptr<Pending> pending_;
    QString text_;
};

}  // namespace kiv::qml
