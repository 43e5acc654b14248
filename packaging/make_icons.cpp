// Draws the program icon for the desktop's icon theme: a PNG at each size and a scalable SVG, from
// one drawing, so the sizes never drift apart. The artwork is resources/icons/program.png's (the
// 32 x 32 window icon, see resources/make_artwork.sh), drawn here as shapes so that large sizes
// stay sharp.
// usage: make_icons OUTPUT_DIR ICON_NAME SIZE...
// writes OUTPUT_DIR/<size>x<size>/apps/ICON_NAME.png and OUTPUT_DIR/scalable/apps/ICON_NAME.svg

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QSaveFile>
#include <QStringList>
#include <cstdio>

namespace {

// The artwork on a 32 x 32 grid: a dark blue tile with rounded corners and a yellow lightning bolt.
constexpr double kGrid = 32.0;
constexpr QRectF kTile{1.0, 1.0, 30.0, 30.0};
constexpr double kTileRadius = 6.0;
constexpr QPointF kBolt[] = {{16.5, 5.5},  {21.5, 16.5}, {17.5, 16.5}, {19.5, 27.5},
                             {11.5, 14.5}, {15.5, 14.5}, {13.5, 5.5}};
const char* const kTileColour = "#173a80";
const char* const kBoltColour = "#f2d21b";

QPolygonF bolt() {
    QPolygonF polygon;
    for (const QPointF& p : kBolt) polygon << p;
    return polygon;
}

QImage draw(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);
    painter.setPen(Qt::NoPen);
    QPainterPath tile;
    tile.addRoundedRect(kTile, kTileRadius, kTileRadius);
    painter.fillPath(tile, QColor(QString::fromLatin1(kTileColour)));
    painter.setBrush(QColor(QString::fromLatin1(kBoltColour)));
    painter.drawPolygon(bolt());
    return image;
}

QByteArray svg() {
    QByteArray points;
    for (const QPointF& p : kBolt)
        points += QByteArray::number(p.x()) + ',' + QByteArray::number(p.y()) + ' ';
    return QByteArray(
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
               "viewBox=\"0 0 32 32\">\n") +
           "  <rect x=\"" + QByteArray::number(kTile.x()) + "\" y=\"" +
           QByteArray::number(kTile.y()) + "\" width=\"" + QByteArray::number(kTile.width()) +
           "\" height=\"" + QByteArray::number(kTile.height()) + "\" rx=\"" +
           QByteArray::number(kTileRadius) + "\" fill=\"" + kTileColour + "\"/>\n" +
           "  <polygon points=\"" + points.trimmed() + "\" fill=\"" + kBoltColour + "\"/>\n" +
           "</svg>\n";
}

[[noreturn]] void fail(const QString& text) {
    std::fprintf(stderr, "make_icons: %s\n", qPrintable(text));
    std::exit(1);
}

QString folder(const QString& root, const QString& theme) {
    const QString dir = QDir(root).filePath(theme + QStringLiteral("/apps"));
    if (!QDir().mkpath(dir)) fail(QStringLiteral("cannot create %1").arg(dir));
    return dir;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Painting into images needs no application object and no display.
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (args.size() < 4) fail(QStringLiteral("usage: make_icons OUTPUT_DIR ICON_NAME SIZE..."));
    const QString root = args[1];
    const QString name = args[2];
    for (const QString& text : args.mid(3)) {
        bool ok = false;
        const int size = text.toInt(&ok);
        if (!ok || size < 8 || size > 1024) fail(QStringLiteral("not an icon size: %1").arg(text));
        const QString theme = QStringLiteral("%1x%1").arg(size);
        const QString path = QDir(folder(root, theme)).filePath(name + QStringLiteral(".png"));
        if (!draw(size).save(path, "PNG")) fail(QStringLiteral("cannot write %1").arg(path));
    }
    QSaveFile file(
        QDir(folder(root, QStringLiteral("scalable"))).filePath(name + QStringLiteral(".svg")));
    if (!file.open(QIODevice::WriteOnly) || file.write(svg()) < 0 || !file.commit())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
    return 0;
}
