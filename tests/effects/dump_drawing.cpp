// Writes contact sheets of every effect, text effect and border style to the folder given on the command line, for
// looking at them. Not a test: nothing is checked.
#include "model/zonegeometry.h"
#include "render/borders.h"
#include "render/effects.h"
#include "render/texteffects.h"
#include "render/textlayer.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

namespace {

// The row count rounds up so that a partly filled last row still fits: 13 cells in 4 columns give
// (13 + 3) / 4 = 4 rows. Callers place cell i at column i % columns and row i / columns
// themselves, so they must use the same column count as they pass here.
QImage sheet(int columns, int count, const QSize &cell)
{
    QImage image(columns * cell.width(), ((count + columns - 1) / columns) * cell.height(), QImage::Format_RGB32);
    image.fill(QColor(30, 30, 30));
    return image;
}

// Draws over the finished cell, at its bottom left. Saving and restoring keeps the yellow pen and
// the small font out of the next cell's drawing.
void label(QPainter &p, const QRect &cell, const QString &text)
{
    p.save();
    p.setPen(Qt::yellow);
    QFont f = p.font();
    f.setPixelSize(14);
    p.setFont(f);
    p.drawText(cell.adjusted(4, 2, -4, -2), Qt::AlignLeft | Qt::AlignBottom, text);
    p.restore();
}

// The cell height follows from width at 16:9 in whole pixels, so 480 gives 270 and 1000 gives 562.
// main calls this at two widths, and name keeps the second sheet from overwriting the first.
void dumpEffects(const QString &dir, double t, int width, const QString &name)
{
    const QList<effects::EffectInfo> &list = effects::table();
    const QSize cell(width, width * 9 / 16);
    QImage image = sheet(4, list.size(), cell);
    QPainter p(&image);
    for (int i = 0; i < list.size(); ++i) {
        const QRect r(QPoint((i % 4) * cell.width(), (i / 4) * cell.height()), cell);
        p.fillRect(r.adjusted(2, 2, -2, -2), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        effects::draw(p, QString::fromUtf8(list[i].id), QRectF(r.adjusted(2, 2, -2, -2)), t, QColor(list[i].color),
                      QColor(list[i].color2), 50);
        label(p, r, QString::fromUtf8(list[i].id));
    }
    // Painting ends before the image is read for saving.
    p.end();
    image.save(dir + QStringLiteral("/%1.png").arg(name));
}

// The layer settings are the same in every cell, so differences between cells come from the effect
// alone. The sample has two lines and stacked accents, which shows how an effect treats line
// breaks and marks above letters.
void dumpText(const QString &dir, double t)
{
    const auto table = textfx::choices();
    const QSize cell(600, 200);
    QImage image = sheet(3, table.size(), cell);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < table.size(); ++i) {
        const QRect r(QPoint((i % 3) * cell.width(), (i / 3) * cell.height()), cell);
        p.fillRect(r.adjusted(2, 2, -2, -2), QColor(10, 10, 40));
        Layer layer;
        layer.type = LayerType::Text;
        layer.text = QStringLiteral("Chào mừng\nLumivane 2026");
        layer.textFx = table[i].first;
        layer.fontSize = 56;
        layer.outlineWidth = 3;
        layer.color = QColor(255, 220, 60);
        layer.outline = QColor(200, 30, 22);
        layer.rect = QRectF(r.adjusted(2, 2, -2, -2));
        drawTextLayer(p, layer, t);
        label(p, r, table[i].first);
    }
    p.end();
    image.save(dir + QStringLiteral("/text.png"));
}

// Each row is one text and each column one effect: cell 7 takes texts[7 / 3 = 2] and fx[7 % 3 =
// 1]. This holds only while the sheet has as many columns as fx has entries, so adding an effect
// means changing every 3 in this function as well.
void dumpScripts(const QString &dir, double t)
{
    const QStringList texts = {QStringLiteral("مرحبا بكم في الحفل"), QStringLiteral("မင်္ဂလာပါ"), QStringLiteral("សួស្តី"),
                               QStringLiteral("שלום עולם"), QStringLiteral("नमस्ते दुनिया")};
    const QStringList fx = {QStringLiteral("none"), QStringLiteral("type"), QStringLiteral("wave")};
    const QSize cell(500, 130);
    QImage image = sheet(3, texts.size() * fx.size(), cell);
    QPainter p(&image);
    for (int i = 0; i < texts.size() * fx.size(); ++i) {
        const QRect r(QPoint((i % 3) * cell.width(), (i / 3) * cell.height()), cell);
        p.fillRect(r.adjusted(2, 2, -2, -2), QColor(10, 10, 40));
        Layer layer;
        layer.type = LayerType::Text;
        layer.text = texts[i / 3];
        layer.textFx = fx[i % 3];
        layer.fontSize = 56;
        layer.rect = QRectF(r.adjusted(2, 2, -2, -2));
        drawTextLayer(p, layer, t);
        label(p, r, fx[i % 3]);
    }
    p.end();
    image.save(dir + QStringLiteral("/scripts.png"));
}

void dumpBorders(const QString &dir, double t)
{
    const auto table = borders::choices();
    const QSize cell(480, 300);
    QImage image = sheet(4, table.size(), cell);
    QPainter p(&image);
    for (int i = 0; i < table.size(); ++i) {
        const QRect r(QPoint((i % 4) * cell.width(), (i / 4) * cell.height()), cell);
        Zone zone;
        // Cells 1, 4, 7 and so on get an ellipse, the others a rounded rectangle, so both curved
        // and straight outlines appear on the sheet.
        zone.shape = i % 3 == 1 ? ZoneShape::Ellipse : ZoneShape::Rectangle;
        zone.radius = 20;
        // The bottom margin is twice the others to leave room for the label under the zone.
        zone.rect = QRectF(r.adjusted(20, 20, -20, -40));
        zone.border.style = table[i].first;
        zone.border.width = 12;
        const QPainterPath path = zonePath(zone);
        // The fill goes first because the border is drawn over the zone's content.
        p.fillPath(path, QColor(40, 60, 90));
        borders::draw(p, path, zone.border, t);
        label(p, r, table[i].first);
    }
    p.end();
    image.save(dir + QStringLiteral("/borders.png"));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    // The optional second argument is the moment all sheets are drawn at; text that is not a
    // number gives 0, not 2.3.
    const double t = argc > 2 ? QString::fromLocal8Bit(argv[2]).toDouble() : 2.3;
    dumpEffects(dir, t, 480, QStringLiteral("effects"));
    dumpEffects(dir, t, 1000, QStringLiteral("effects-wide"));
    dumpText(dir, t);
    dumpScripts(dir, t);
    dumpBorders(dir, t);
    return 0;
}
