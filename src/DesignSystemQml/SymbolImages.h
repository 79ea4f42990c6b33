// Symbols by the names the code uses, drawn from the compiled-in bootstrap-icons in any colour
// (the icons paint in currentColor). QML's Symbol item asks `Symbols.source(name, color)` for an
// image of the "kivsymbol" provider, which prepareEngine installs; an unknown name draws the fallback and logs a warning.
#pragma once

#include <QColor>
#include <QImage>
#include <QObject>
#include <QQuickImageProvider>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace kiv::qml {

// The icon file of a symbol name, or the fallback with a warning.
QString symbolIcon(const QString& name);
// Draws an icon of the resource set in a size × size box; a null image when the icon is missing.
QImage renderSymbolIcon(const QString& icon, const QColor& color, QSize size);

class SymbolImageProvider : public QQuickImageProvider {
public:
    SymbolImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    // id: "<icon>/<colour as #AARRGGBB without the #>"
    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
};

class Symbols : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Symbols(QObject* parent = nullptr) : QObject(parent) {}
    static Symbols* create(QQmlEngine*, QJSEngine*) { return new Symbols; }
    Q_INVOKABLE QUrl source(const QString& name, const QColor& color = Qt::white) const;
    Q_INVOKABLE bool known(const QString& name) const;
};

}  // namespace kiv::qml
