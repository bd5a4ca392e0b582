#include "render/textlayer.h"

// Text layers draw nothing until the text renderer lands; the compositor already calls this.
void drawTextLayer(QPainter &, const Layer &, double) {}

const QList<QPair<QString, QString>> &textEffectTable()
{
    static const QList<QPair<QString, QString>> table = {
        {QStringLiteral("none"), QStringLiteral("Đứng yên")},
        {QStringLiteral("left"), QStringLiteral("Chạy sang trái")},
        {QStringLiteral("right"), QStringLiteral("Chạy sang phải")},
        {QStringLiteral("up"), QStringLiteral("Cuộn lên")},
        {QStringLiteral("down"), QStringLiteral("Cuộn xuống")},
        {QStringLiteral("type"), QStringLiteral("Đánh máy")},
        {QStringLiteral("fade"), QStringLiteral("Mờ hiện")},
        {QStringLiteral("pulse"), QStringLiteral("Phóng to theo nhịp")},
        {QStringLiteral("bounce"), QStringLiteral("Nảy")},
        {QStringLiteral("wave"), QStringLiteral("Lượn sóng")},
        {QStringLiteral("blink"), QStringLiteral("Nhấp nháy")},
        {QStringLiteral("rainbow"), QStringLiteral("7 màu")},
        {QStringLiteral("neon"), QStringLiteral("Neon phát sáng")},
    };
    return table;
}
