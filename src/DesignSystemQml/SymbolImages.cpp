/*
 * Turns a symbol name and a colour into a tinted picture. Symbols::source resolves the name to an
 * icon and packs both into an image URL; the engine passes the part after the provider's name to
 * requestImage, which unpacks it and has renderSymbolIcon draw the SVG.
 */
#include "DesignSystemQml/SymbolImages.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>

#include "DesignSystem/Symbols.h"

Q_LOGGING_CATEGORY(kivSymbols, "kiv.designsystem.symbols")

namespace kiv::qml {

QString symbolIcon(const QString& name) {
    QByteArray utf8 = name.toUtf8();
    // The view points into utf8, so that buffer has to stay alive through the lookup.
    if (auto icon = symbols::icon(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))))
        return QString::fromUtf8(icon->data(), static_cast<qsizetype>(icon->size()));
    qCWarning(kivSymbols, "Unknown symbol \"%s\"; drawing the fallback", utf8.constData());
    return QString::fromUtf8(symbols::fallbackIcon.data(), static_cast<qsizetype>(symbols::fallbackIcon.size()));
}

QImage renderSymbolIcon(const QString& icon, const QColor& color, QSize size) {
    QFile file(QStringLiteral(":/kiv/symbols/%1.svg").arg(icon));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    // The SVG gets the colour without its alpha, which the painter applies as opacity below:
    // #80ff0000 becomes #ff0000 drawn at about 0.5.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    if (!renderer.isValid() || size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(color.alphaF());
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return image;
}

QImage SymbolImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QString icon = id.section(QLatin1Char('/'), 0, 0);
    QColor color(QLatin1Char('#') + id.section(QLatin1Char('/'), 1, 1));
    // An Image without a sourceSize asks for no valid size, so a 16 by 16 box stands in.
    QSize box = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(16, 16);
    QImage image = renderSymbolIcon(icon, color.isValid() ? color : QColor(Qt::white), box);
    if (size) *size = image.size();
    return image;
}

QUrl Symbols::source(const QString& name, const QColor& color) const {
    if (name.isEmpty()) return {};
    // The leading # is cut off because in a URL it would start the fragment and the colour would
    // be lost; opaque red travels as ffff0000.
    return QUrl(QStringLiteral("image://kivsymbol/%1/%2").arg(symbolIcon(name), color.name(QColor::HexArgb).mid(1)));
}

bool Symbols::known(const QString& name) const {
    QByteArray utf8 = name.toUtf8();
    return symbols::icon(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))).has_value();
}

}  // namespace kiv::qml
