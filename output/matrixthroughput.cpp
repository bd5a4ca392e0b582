/*
 * Turns counter readings into rates and a failure state, then into one translated line of text.
 */
#include "output/matrixthroughput.h"

#include "i18n/i18n.h"

MatrixThroughput matrixThroughput(const MatrixCounters &since, const MatrixCounters &before,
                                  const MatrixCounters &after, double seconds)
{
    MatrixThroughput t;
    // With no elapsed time the rates stay 0 instead of dividing by zero.
    if (seconds > 0) {
        t.framesPerSecond = (after.frames - before.frames) / seconds;
        t.packetsPerSecond = (after.packets - before.packets) / seconds;
    }
    t.failed = after.failed - since.failed;
    // Packets staying at 500 while failures go from 3 to 9 sets this; a stretch with no attempts
    // does not.
    t.allFailing = after.packets == before.packets && after.failed > before.failed;
    return t;
}

QString matrixThroughputText(const MatrixThroughput &t)
{
    if (t.allFailing)
        return i18n::trn("Không gửi đi được gói nào: kiểm tra mạng tới bộ điều khiển (%1 lần gửi lỗi)", t.failed)
            .arg(t.failed);
    return i18n::trn("Đang gửi: %1 khung/giây • %2 gói/giây • %3 lần gửi lỗi", t.failed)
        .arg(QString::number(t.framesPerSecond, 'f', 1), QString::number(qRound64(t.packetsPerSecond)),
             QString::number(t.failed));
}
